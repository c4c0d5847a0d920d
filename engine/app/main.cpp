// Program entry: the runner's life cycle over the process's command line.
#include "engine/app/app_main.h"

int main(int argc, char** argv) { return App_Main(argc, argv); }
