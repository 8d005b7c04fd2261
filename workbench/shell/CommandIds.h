// The command ids the main frame's menus, toolbar and periodic state update
// share, with the window ids of the main frame's own parts.
#pragma once

enum WorkbenchCommandId : int
{
    ID_NEW = 101,
    ID_OPEN = 102,
    ID_SAVE = 103,
    ID_SAVE_AS = 104,
    ID_ENCRYPT = 105,
    ID_EXIT = 107,
    ID_RECENT_EFFECTS = 108,
    ID_UNDO = 109,
    ID_BYPASS_MODULE = 110,
    ID_DISCONNECT_MODULE = 111,
    ID_DELETE = 112,
    ID_SNAP_TO_GRID = 113,
    ID_PROPERTIES = 114,
    ID_TOGGLE_LIBRARY = 117,
    ID_TOGGLE_HELP = 118,
    ID_TOGGLE_PLUGIN = 119,
    ID_TOGGLE_PRESETS = 120,
    ID_DESCRIPTION = 121,
    ID_TOGGLE_SCOPE = 123,
    ID_TOGGLE_ANALYSER = 124,
    ID_OPEN_AUDIO = 125,
    ID_PLAY = 126,
    ID_LIVE = 127,
    ID_PREFERENCES = 128,
    ID_MANAGE_PLUGINS = 129,
    ID_ABOUT = 136,
    ID_LOCK_PLUGIN = 141,
    ID_SASH_LIBRARY = 145,
    ID_SASH_HELP = 146,
    ID_MANUAL = 147,
    ID_WEBSITE = 148,
    ID_SHORTCUTS = 149,
    ID_CONNECT_SCOPE = 152,
    ID_CONNECT_ANALYSER = 153,
    ID_RECENT_FIRST = 5050,
    ID_RECENT_LAST = 5058,
};

// Window ids of the dialogs the main frame opens.
constexpr int ID_DESCRIPTION_DIALOG = 10018;
constexpr int ID_PRESETS_DIALOG = 10023;
constexpr int ID_PLUGIN_MANAGER_DIALOG = 10057;
constexpr int ID_START_DIALOG = 10058;
constexpr int ID_MAIN_TIMER = 13231;
