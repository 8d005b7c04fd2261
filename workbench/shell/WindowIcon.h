// The workbench's window icon ("windowSDXIcon"), in the sizes the Graphics
// folder holds; empty when none is installed.
#pragma once

#include <wx/iconbndl.h>

const wxIconBundle& windowSDXIcon();
