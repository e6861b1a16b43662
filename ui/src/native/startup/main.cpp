/*
 * Hands the arguments to run and returns its exit code.
 */
#include "native/startup/run.h"

int main(int argc, char** argv) { return vantor::ui::run(argc, argv); }
