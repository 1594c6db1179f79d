// Starts the client once every page file has loaded (a file, not an inline script:
// the content policy runs no inline code).
boot();
