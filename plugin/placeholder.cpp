// Placeholder translation unit; removed once the plug-in has sources of its own.
