/*
 * Entry point; ZelmioApp::run does all setup and returns the exit code.
 */
#include "app/ZelmioApp.h"

int main(int argc, char *argv[])
{
    return ZelmioApp::run(argc, argv);
}
