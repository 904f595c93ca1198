/*
 * Entry point: hands the command-line arguments to qv::run_app and returns its exit code.
 */
#include "src/startup.h"

int main(int argc, char** argv) { return qv::run_app(argc, argv); }
