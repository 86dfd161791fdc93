/*
 * Creates the application and returns its run() result as the exit status.
 */
#include "app/vantry_app.h"

int main(int argc, char* argv[]) { return vantry::VantryApp::create()->run(argc, argv); }
