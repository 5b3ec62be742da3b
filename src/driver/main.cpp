#include "Run.h"

int main(int argc, char** argv) { return runDrask(argc, argv); }
