// The workbench program.
#include "workbench/shell/WorkbenchApp.h"

wxIMPLEMENT_APP(MyApp);
