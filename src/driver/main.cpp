#include "Platform.h"
#include "Run.h"

int main(int argc, char** argv) {
    // Before any file is opened, so that none takes a closed console's place.
    platform::guardStandardStreams();
    return runDrask(argc, argv);
}
