// view: filled in with the application shell
