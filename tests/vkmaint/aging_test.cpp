// aging tests follow
