/*
 * Hands the command line to run and exits with its result.
 */
#include "app/launch.h"

int main(int argc, char** argv) { return wavemoor::app::run(argc, argv); }
