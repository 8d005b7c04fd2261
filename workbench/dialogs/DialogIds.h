// Window identifiers of the property dialogs and their controls, and the
// codes their modal loops end with.
#pragma once

// Labels that are never addressed.
constexpr int kStaticLabelId = 5105;

// What a modal property dialog's ShowModal answers.
constexpr int kDialogResultOk = 1;
constexpr int kDialogResultCancel = 0; // Cancel and the close box

// Description.
constexpr int kDescDialogId = 10018;
constexpr int kDescTextId = 10020;
constexpr int kDescOkId = 10021;
constexpr int kDescCancelId = 10022;
constexpr int kDescHelpId = 10056;

// Presets.
constexpr int kPresetDialogId = 10023;
constexpr int kPresetNameId = 10024;
constexpr int kPresetAddId = 10025;
constexpr int kPresetListId = 10026;
constexpr int kPresetMoveUpId = 10027;
constexpr int kPresetMoveDownId = 10028;
constexpr int kPresetReplaceId = 10029;
constexpr int kPresetDeleteId = 10030;
constexpr int kPresetLoadId = 10031;
constexpr int kPresetHelpId = 10058;

// Parameter properties.
constexpr int kParamDialogId = 10035;
constexpr int kParamValueId = 10036;
constexpr int kParamRangeLoId = 10037;
constexpr int kParamRangeHiId = 10038;
constexpr int kParamShowInPluginId = 10039;
constexpr int kParamNameId = 10040;
constexpr int kParamSmoothingId = 10041;
constexpr int kParamSmoothingSliderId = 10042;
constexpr int kParamChaosId = 10043;
constexpr int kParamLinearId = 10044;
constexpr int kParamLogId = 10045;
constexpr int kParamInvLogId = 10046;
constexpr int kParamSaveId = 10047;
constexpr int kParamSaveCloseId = 10048;
constexpr int kParamChoiceId = 10049;
constexpr int kParamHelpId = 10059;
constexpr int kParamBrowseId = 10083; // the sample file of a file-name parameter

// Pin properties.
constexpr int kPinDialogId = 10013;
constexpr int kPinNameId = 10067;
constexpr int kPinPublicId = 10068;
constexpr int kPinOkId = 10069;
constexpr int kPinCancelId = 10070;
constexpr int kPinHelpId = 10071;

// Graphic object properties.
constexpr int kObjDialogId = 10072;
constexpr int kObjGraphicId = 10073;
constexpr int kObjBrowseId = 10074;
constexpr int kObjShowNameId = 10075;
constexpr int kObjShowValueId = 10076;
constexpr int kObjKnobId = 10077;
constexpr int kObjVerticalSliderId = 10078;
constexpr int kObjSwitchId = 10079;
constexpr int kObjNonLatchingId = 10000;
constexpr int kObjOkId = 10080;
constexpr int kObjCancelId = 10081;
constexpr int kObjHelpId = 10082;
