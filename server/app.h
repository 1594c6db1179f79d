// The start-up sequence of the program, from the command line to serving.
#pragma once

namespace pundira {

// Runs the program; returns the process exit status (fatal paths exit directly).
int runApp(int argc, char** argv);

}  // namespace pundira
