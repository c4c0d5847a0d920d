// The program's life cycle: services installed, the runner run over the command line, the
// graphics taken down. A program with compiled game code gives it to Runner_SetCompiledGame first.
#pragma once

int App_Main(int argc, char** argv);
