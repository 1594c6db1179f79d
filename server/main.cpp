#include "server/app.h"

int main(int argc, char** argv) { return pundira::runApp(argc, argv); }
