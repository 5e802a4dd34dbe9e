// Velkid: the window application.
#include "app/application.h"

int main(int argc, char* argv[]) { return velkid::RunApplication(argc, argv); }
