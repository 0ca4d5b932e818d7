#include "sparsolve.h"

int main(int argc, char** argv) {
    return sparsolve(argc, argv, stdout);
}
