#include "src/startup.h"

int main(int argc, char** argv) { qv::run_app(argc, argv); }
