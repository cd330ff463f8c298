// The event table control (Evtabulx) as its containers see it: class identifiers and ProgIDs,
// dispatch identifiers of its properties, methods and events, its context-menu command ids
// and the length-unit codes. The program's wrapper binds to these numbers.
#pragma once

#include <cstdint>

namespace evtabula {

// Class identifiers, registered names and the type library's identity.
inline constexpr char kControlClassId[] = "{3FDB2073-1CF1-4F5D-8647-065E161EF793}";
inline constexpr char kControlProgId[] = "Evtabula.EvtabulaCtrl.1";
inline constexpr char kPropPageClassId[] = "{2E06D8A6-3414-4A2C-95E4-EF287249D257}";
inline constexpr char kPropPageProgId[] = "Evtabula.EvtabulaPropPage.1";
inline constexpr char kTypeLibId[] = "{990F5958-7543-4429-9287-6F3CEF19E995}";
inline constexpr char kDispatchInterfaceId[] = "{BCA94210-9E4F-4794-A0E0-EC4284BC0D59}";
inline constexpr char kEventInterfaceId[] = "{EF62F9D8-EBD4-498F-8C3E-5A3506EF947B}";
inline constexpr uint16_t kTypeLibVersionMajor = 1;
inline constexpr uint16_t kTypeLibVersionMinor = 0;
// Miscellaneous status: recompose on resize, can't link inside, inside-out, activate when
// visible, set client site first.
inline constexpr uint32_t kMiscStatus = 0x20191;

// Version of the saved properties (major in the high word).
inline constexpr uint32_t kPropertyVersion = 0x00010000;

// Dispatch identifiers: a member's place in the dispatch table, counted from 1.
enum DispId : int32_t {
  // Properties
  DISPID_Columns = 1,
  DISPID_ReportTitleList = 2,
  DISPID_CurrentTraceFile = 3,
  DISPID_Precision = 4,
  DISPID_LengthUnits = 5,
  DISPID_ShowOnlyCurrentTrace = 6,
  DISPID_ShowEventsBeforeHOffset = 7,
  DISPID_ShowTraceName = 8,
  DISPID_AlwaysSortEvents = 9,
  DISPID_IgnoreTraceLimitation = 10,
  DISPID_AutoReload = 11,
  DISPID_MaxLoadedTraces = 12,
  DISPID_ColumnOrder = 13,
  // Methods
  DISPID_AddTrace = 14,
  DISPID_SetCurrentTraceIndex = 15,
  DISPID_DeleteAllTraces = 16,
  DISPID_DeleteTrace = 17,
  DISPID_GetTraceNameByIndex = 18,
  DISPID_GetCurrentTraceIndex = 19,
  DISPID_GetTraceCount = 20,
  DISPID_SetOndrixPointer = 21,
  DISPID_GetOndrixPointer = 22,
  DISPID_Repaint = 23,
  DISPID_SetHorizontalOffset = 24,
  DISPID_GetHorizontalOffset = 25,
  DISPID_SetPrecisionByColumn = 26,
  DISPID_SetEditPending = 27,
  DISPID_SetListItemSelected = 28,
  DISPID_GetEventPosition = 29,
  DISPID_DeleteAllLandmarks = 30,
  DISPID_DeleteEventTable = 31,
  DISPID_GetEventSpliceMarkers = 32,
  DISPID_GetEventReflexMarkers = 33,
  DISPID_GetEventType = 34,
  DISPID_Size = 35,
  DISPID_AddEvent = 36,
  DISPID_SetEventComment = 37,
  DISPID_DeleteEvent = 38,
  DISPID_AddLandmark = 39,
  DISPID_GetEventComment = 40,
  DISPID_FindEvent = 41,
  DISPID_ScanTrace = 42,
  DISPID_SetScanTraceThresholds = 43,
  DISPID_GetScanTraceThresholds = 44,
  DISPID_AddCustomMenuEntry = 45,
  DISPID_DeleteCustomMenuEntry = 46,
  DISPID_SetContextMenuEntry = 47,
  DISPID_SaveTrace = 48,
  DISPID_GetNumberOfEventItems = 49,
  DISPID_DeleteLandmark = 50,
  DISPID_SetFocus = 51,
  DISPID_CopyToClipBoard = 52,
  DISPID_HighlightClosestEvent = 53,
  DISPID_AddTraceIgnoreCRC = 54,
  DISPID_SetTraceColourByIndex = 55,
  DISPID_SetContextMenu = 56,
  DISPID_GetColumnSizing = 57,
  DISPID_SetColumnSizing = 58,
  DISPID_GetSelectedItem = 59,
  DISPID_GetEventLineCount = 60,
  DISPID_GetEventLineText = 61,
  DISPID_RestoreSortMode = 62,
  DISPID_GetSortingMethod = 63,
  DISPID_SetSortingMethod = 64,
  DISPID_GetTraceColorByIndex = 65,
  DISPID_SetTraceLoadedState = 66,
  DISPID_ReloadEvents = 67,
  // Stock members
  DISPID_BackColor = -501,
  DISPID_BorderStyle = -504,
  DISPID_Font = -512,
  DISPID_ForeColor = -513,
  DISPID_Enabled = -514,
  DISPID_Caption = -518,
  DISPID_AboutBox = -552,
};

// Event dispatch identifiers.
enum EventDispId : int32_t {
  EVENTID_InitTrace = 1,             // declared, never fired
  EVENTID_EventSelectionChange = 2,
  EVENTID_EventSelected = 3,         // declared, never fired
  EVENTID_UnitsChanged = 4,
  EVENTID_CloseTrace = 5,            // declared, never fired
  EVENTID_MenuSelection = 6,
  EVENTID_ContextMenuHelp = 7,
  EVENTID_EventDblClck = 8,
  EVENTID_TraceModified = 9,
};

// Context-menu commands (the lMenuID of MenuSelection and ContextMenuHelp).
enum MenuCommand : int32_t {
  ID_DELETE_EVENT = 32765,
  ID_MODIFY_DELETE_EVENT = 32767,
  ID_DECLARE_END = 32768,
  ID_DELETE_ALL_LANDMARKS = 32769,
  ID_COPY_TO_CLIPBOARD = 32772,
  ID_LENGTH_UNITS = 32773,
  ID_CUSTOM_ENTRY_FIRST = 32777,  // custom entry k has 32777 + k
  ID_CUSTOM_ENTRY_LAST = 32784,
};

// Positions of the built-in context-menu items for SetContextMenuEntry.
enum MenuPosition : int16_t {
  MENUPOS_MODIFY_DELETE_EVENT = 0,
  MENUPOS_DECLARE_END = 1,
  MENUPOS_DELETE_ALL_LANDMARKS = 2,
  MENUPOS_DELETE_EVENT = 3,
  MENUPOS_LENGTH_UNITS = 4,
  MENUPOS_COPY_TO_CLIPBOARD = 5,
};

// enum_units of the type library; the control reads 0 as kilometres, 1 as kilofeet and 2 as
// miles.
enum Units : int16_t { METERS = 0, FEET = 1, MILES = 2 };

// Limits the members check.
inline constexpr int kMaxCustomMenuEntries = 8;
inline constexpr int kMaxLoadedTracesLimit = 999;
inline constexpr int kIgnoredLimitTraces = 4000;
inline constexpr int kMaxColumnsProperty = 64;
inline constexpr int kColumnCount = 13;
inline constexpr int kLineTextCellSize = 128;  // bytes of one GetEventLineText cell

// Columns of the list.
enum Column : int16_t {
  COL_TRACE_NAME = 0,
  COL_NUMBER = 1,
  COL_EVENT_TYPE = 2,
  COL_LOCATION = 3,
  COL_REFLECTANCE = 4,
  COL_INSERTION_LOSS = 5,
  COL_ATTENUATION = 6,
  COL_CUMULATIVE_LOSS = 7,
  COL_COMMENT = 8,
  COL_INFORMATION = 9,
  COL_DIST_PREV = 10,
  COL_SPLICE_BOX = 11,
  COL_DIST_END = 12,
};

}  // namespace evtabula
