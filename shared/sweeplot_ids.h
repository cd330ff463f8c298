/*
 * Sweeplotx, the trace plot control: what crosses deliverables.
 *
 * Dispatch identifiers of the control's members and events (the host's
 * wrapper keeps one method per identifier), its class identifier and
 * ProgIDs, its command ids (reported through MenuSelection) and the
 * readings record handed to MarkerMove.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* ------------------------------------------------------------------------ */
/* Registration                                                             */
/* ------------------------------------------------------------------------ */
#define SWEEPLOT_CLSID "{6D3C1F80-2B4E-4A19-9C57-0E8B71A4D2F3}"
/* CreateControl accepts this string as well as the class identifier, so a change here breaks hosts
   that create the control by ProgID. */
#define SWEEPLOT_PROGID "Sweeplot.SweeplotCtrl.1"
/* Differs from the control's class identifier in one digit of the first group, 6D3C1F81 against
   6D3C1F80. The page is registered as a class of its own beside the control, so the two strings
   must stay distinct. */
#define SWEEPLOT_PROPPAGE_CLSID "{6D3C1F81-2B4E-4A19-9C57-0E8B71A4D2F3}"
#define SWEEPLOT_PROPPAGE_PROGID "Sweeplot.SweeplotPropPage.1"
#define SWEEPLOT_MISC_STATUS 0x20191u

/* Property set version written by the control. */
#define SWEEPLOT_PROPSET_VERSION 0x00010000u

/* ------------------------------------------------------------------------ */
/* Enumerations of the type library                                         */
/* ------------------------------------------------------------------------ */
enum SweeplotUnits { SWEEPLOT_METERS = 0, SWEEPLOT_FEET = 1, SWEEPLOT_MILES = 2 };
/* GridStyle carries these values as a short. They count in the order of the Windows pen styles,
   with solid at 0. Qt::PenStyle has NoPen at 0 and SolidLine at 1, so a direct cast is one step
   off: SWEEPLOT_GRID_DASH (1) would become SolidLine. */
enum SweeplotGridStyle {
    SWEEPLOT_GRID_SOLID = 0,
    SWEEPLOT_GRID_DASH = 1,
    SWEEPLOT_GRID_DOT = 2,
    SWEEPLOT_GRID_DASHDOT = 3,
    SWEEPLOT_GRID_DASHDOTDOT = 4
};
/* Stored marker type, as IsMarkerSplice / IsMarkerReflex answer it.
 * SetMarkerType and SetMarker number them differently (1 reflectance,
 * 2 splice). */
enum SweeplotMarkers { SWEEPLOT_PLAIN = 0, SWEEPLOT_SPLICE = 1, SWEEPLOT_REFLEX = 2 };

/* ------------------------------------------------------------------------ */
/* Dispatch identifiers of the members                                      */
/* ------------------------------------------------------------------------ */
enum SweeplotDispId {
    /* Identifiers 1 to 20 are the control's own properties, 21 to 93 its methods. Hosts bind to
       the number, so reordering the lines is harmless, while renumbering makes an existing host
       call a different member. A new member takes an unused number, such as 94, and a matching row
       in kSweeplotMembers, which repeats the numbers as literals. */
    DISPID_SWP_KEEPTRACEDISPLAYSETTINGS = 1,
    DISPID_SWP_LENGTHUNITS = 2,
    DISPID_SWP_SHOWEVENTBAR = 3,
    DISPID_SWP_ALLOWMARKEREDITS = 4,
    DISPID_SWP_GRID = 5,
    DISPID_SWP_DOTTED = 6,
    DISPID_SWP_SCROLLBAR = 7,
    DISPID_SWP_CURRENTTRACEFILE = 8,
    DISPID_SWP_SHOWONLYCURRENTTRACE = 9,
    DISPID_SWP_SCALEVISIBLE = 10,
    DISPID_SWP_OVERVIEWTYPE = 11,
    DISPID_SWP_GRIDSTYLE = 12,
    DISPID_SWP_SHOWEVENTSBEFOREHOFFSET = 13,
    DISPID_SWP_PREPAREOLEPRINTING = 14,
    DISPID_SWP_PREPAREOLEPREVIEW = 15,
    DISPID_SWP_SHOWEVENTNUMBERING = 16,
    DISPID_SWP_IGNORETRACELIMITATION = 17,
    DISPID_SWP_AUTOREDRAW = 18,
    DISPID_SWP_MAXLOADEDTRACES = 19,
    DISPID_SWP_CURRENTTRACEHIGHLIGHTED = 20,
    DISPID_SWP_SETTRACEDATA = 21,
    DISPID_SWP_DELETEEVENTBARITEMS = 22,
    DISPID_SWP_SETCURRENTTRACEINDEX = 23,
    DISPID_SWP_ADDTRACE = 24,
    DISPID_SWP_SIZE = 25,
    DISPID_SWP_DELETETRACE = 26,
    DISPID_SWP_DELETEALLTRACES = 27,
    DISPID_SWP_GETCURRENTTRACEINDEX = 28,
    DISPID_SWP_GETTRACECOUNT = 29,
    DISPID_SWP_ZOOMOUTFULL = 30,
    DISPID_SWP_SETZOOMREGION = 31,
    DISPID_SWP_SETEDITPENDING = 32,
    DISPID_SWP_GETTRACENAMEBYINDEX = 33,
    DISPID_SWP_ZOOMBYSTEP = 34,
    DISPID_SWP_ZOOMOUT = 35,
    DISPID_SWP_REPAINT = 36,
    DISPID_SWP_GETZOOMSTATESTR = 37,
    DISPID_SWP_GETVERTICALOFFSET = 38,
    DISPID_SWP_SETHORIZONTALOFFSET = 39,
    DISPID_SWP_SETVERTICALOFFSET = 40,
    DISPID_SWP_GETHORIZONTALOFFSET = 41,
    DISPID_SWP_MOVEMARKER = 42,
    DISPID_SWP_ISMARKERNEAREVENT = 43,
    DISPID_SWP_SETACTIVEMARKER = 44,
    DISPID_SWP_LOCKMARKERS = 45,
    DISPID_SWP_GETMARKERPOSITION = 46,
    DISPID_SWP_GETMARKERINDEX = 47,
    DISPID_SWP_ISMARKERNEARLANDMARK = 48,
    DISPID_SWP_COPYTOCLIPBOARD = 49,
    DISPID_SWP_GETACTIVEMARKER = 50,
    DISPID_SWP_GETONDRIXPOINTER = 51,
    DISPID_SWP_SETMARKER = 52,
    DISPID_SWP_GETMARKERREFLEXES = 53,
    DISPID_SWP_GETMARKERSPLICES = 54,
    DISPID_SWP_GETMDBFROMPOSITION = 55,
    DISPID_SWP_ISMARKERREFLEX = 56,
    DISPID_SWP_ISMARKERSPLICE = 57,
    DISPID_SWP_SETMARKERTYPE = 58,
    DISPID_SWP_COPYEVENTTABLEFROMAPIPOINTER = 59,
    DISPID_SWP_ADDEVENTBARITEM = 60,
    DISPID_SWP_RELOADEVENTBARITEMS = 61,
    DISPID_SWP_DISABLEMARKERMOVE = 62,
    DISPID_SWP_SAVETRACE = 63,
    DISPID_SWP_SETTRACEPARAMETERDATA = 64,
    DISPID_SWP_SETMEASUREMENTDATA = 65,
    DISPID_SWP_SETMISCPARAMETERDATA = 66,
    DISPID_SWP_GETTRACEPARAMETERDATA = 67,
    DISPID_SWP_GETMEASUREMENTDATA = 68,
    DISPID_SWP_GETMISCPARAMETERDATA = 69,
    DISPID_SWP_GETTRACECOMMENT = 70,
    DISPID_SWP_SETTRACECOMMENT = 71,
    DISPID_SWP_GETTRACEINFO = 72,
    DISPID_SWP_GETISMARKERNEARVICINITY = 73,
    DISPID_SWP_SETISMARKERNEARVICINITY = 74,
    DISPID_SWP_ADDCUSTOMMENUENTRY = 75,
    DISPID_SWP_DELETECUSTOMMENUENTRY = 76,
    DISPID_SWP_SETCONTEXTMENUENTRY = 77,
    DISPID_SWP_GETTRACEDATA = 78,
    DISPID_SWP_CREATEEMPTYSLOT = 79,
    DISPID_SWP_GETTOTALFIBERINFO = 80,
    DISPID_SWP_PRINTTRACE = 81,
    DISPID_SWP_SENDMARKERINFORMATION = 82,
    DISPID_SWP_ISMARKERLOCKED = 83,
    DISPID_SWP_SENDZOOMINFORMATION = 84,
    DISPID_SWP_ADDTRACEIGNORECRC = 85,
    /* The setter is spelled Colour, but its getter, identifier 89, is spelled Color. A host that
       calls by name must use each spelling as it stands. */
    DISPID_SWP_SETTRACECOLOURBYINDEX = 86,
    DISPID_SWP_SAVETRACEWITHREVISION = 87,
    DISPID_SWP_SETCONTEXTMENU = 88,
    DISPID_SWP_GETTRACECOLORBYINDEX = 89,
    DISPID_SWP_SETHORIZONTALOFFSETEX = 90,
    DISPID_SWP_SETVERTICALOFFSETEX = 91,
    DISPID_SWP_SETONDRIXPOINTER = 92,
    DISPID_SWP_GETZOOMREGION = 93,
    /* stock members */
    DISPID_SWP_BACKCOLOR = -501,
    /* Stock members have negative identifiers fixed by OLE, so they cannot collide with the
       positive range above and must not be renumbered. They stand in no numeric order here. */
    DISPID_SWP_FORECOLOR = -513,
    DISPID_SWP_FONT = -512,
    DISPID_SWP_BORDERSTYLE = -504,
    DISPID_SWP_APPEARANCE = -520,
    DISPID_SWP_CAPTION = -518,
    DISPID_SWP_ABOUTBOX = -552
};

/* Event identifiers, in the order of the event interface. */
enum SweeplotEventId {
    /* Events form a separate number space from the members: 2 is MarkerMove here and LengthUnits
       in SweeplotDispId. SweeplotMemberByDispId knows the member numbers alone, so an event
       identifier gives an unrelated name for 1 to 6 and null for -601. */
    EVENTID_SWP_ZOOMSTATECHANGED = 1,
    EVENTID_SWP_MARKERMOVE = 2,
    EVENTID_SWP_MENUSELECTION = 3,
    EVENTID_SWP_UNITSCHANGED = 4,
    EVENTID_SWP_LANDMARKMOVED = 5,
    EVENTID_SWP_CONTEXTMENUHELP = 6,
    EVENTID_SWP_DBLCLICK = -601
};

/* ------------------------------------------------------------------------ */
/* Context-menu command ids (the lMenuID of MenuSelection)                  */
/* ------------------------------------------------------------------------ */
enum SweeplotCommand {
    /* Command ids start at 32768, one past the largest int16_t, so they need a 32-bit variable:
       MenuSelection passes an int32_t and OnCommand takes an int. Cut to a signed 16-bit value,
       32768 would read as -32768. */
    SWP_CMD_VIEW = 32768,
    SWP_CMD_ZOOM_OUT_FULL = 32769,
    SWP_CMD_GRID = 32770,
    SWP_CMD_DOTTED = 32771,
    SWP_CMD_ADD_REFLECTIVE_EVENT = 32772,
    SWP_CMD_ADD_NONREFLECTIVE_EVENT = 32773,
    SWP_CMD_EVENT_COMMENT = 32774,
    SWP_CMD_DELETE_EVENT = 32775,
    SWP_CMD_DECLARE_END = 32776,
    SWP_CMD_ADD_LANDMARK = 32777,
    SWP_CMD_DELETE_LANDMARK = 32778,
    SWP_CMD_ADJUST_REFR_INDEX = 32779,
    SWP_CMD_ADJUST_SCATTER_COEFF = 32780,
    SWP_CMD_LOCK_MARKERS = 32781,
    SWP_CMD_SET_HORIZONTAL_OFFSET = 32782,
    SWP_CMD_ZOOM_OUT = 32783,
    SWP_CMD_CLEAR_VERTICAL_OFFSET = 32784,
    SWP_CMD_CLEAR_HORIZONTAL_OFFSET = 32785,
    SWP_CMD_LENGTH_UNITS = 32790,
    SWP_CMD_ANALYZE_REFLECTANCE = 32791,
    SWP_CMD_ANALYZE_INSERTION_LOSS = 32792,
    /* The custom range holds eight ids, 32800 - 32793 + 1, so i runs from 0 to 7. Subtraction
       recovers the index: 32796 is custom entry 3. Check that an id lies in the range before using
       the difference as an index. */
    SWP_CMD_CUSTOM_FIRST = 32793, /* custom entry i has 32793 + i */
    SWP_CMD_CUSTOM_LAST = 32800,
    /* Lies well outside the block above, so a check for 32768 to 32800 misses it and it needs a
       case of its own. */
    SWP_CMD_COPY = 57634
};

/* Menus of SetContextMenu, SetContextMenuEntry and AddCustomMenuEntry. */
enum SweeplotMenu { SWP_MENU_PLOT = 0, SWP_MENU_MARKER = 1 };

#pragma pack(push, 1)

/* ------------------------------------------------------------------------ */
/* Readings record handed to MarkerMove (valid only during the event)       */
/* ------------------------------------------------------------------------ */
typedef struct MarkerInfo {
    /* The record is plain data without pointers, so a handler that needs the readings after the
       event can copy it by assignment. Test this index for -1 before using it to address a table. */
    int32_t NearestEntry;          /* merged-table entry nearest to the active marker, -1 none */
    /* One unit of 1e-6 km is a millimetre, so 12.5 km is stored as 12,500,000. An int32_t reaches
       about 2,147 km this way. */
    int32_t ActivePosition;        /* 1e-6 km */
    int32_t OtherPosition;         /* 1e-6 km */
    /* Nine text fields of 28 bytes start here, so field k, counted from 0, lies at 12 + 28 * k;
       Reflectance is field 6, at 12 + 168 = 180. A new field or a changed width moves what follows
       it and breaks hosts built against the old layout. */
    char ActiveLetter[28];         /* "A" or "B" */
    char Distance[28];             /* distance between the markers */
    char TwoPointLoss[28];
    char TwoPointAttenuation[28];
    char LsaAttenuation[28];
    char InsertionLoss[28];        /* at the active marker */
    char Reflectance[28];          /* at the active marker */
    char CumulativeLoss[28];       /* up to the active marker */
    char OpticalReturnLoss[28];    /* two-point, between the markers */
} MarkerInfo;

#pragma pack(pop)

#ifdef __cplusplus
/* Three 4-byte integers and nine 28-byte texts give 12 + 252 = 264, with no padding under pack(1).
   These checks stop a C++ build when the layout drifts; a C build skips them. */
static_assert(sizeof(MarkerInfo) == 264, "MarkerInfo size");
static_assert(offsetof(MarkerInfo, NearestEntry) == 0, "MarkerInfo.NearestEntry");
static_assert(offsetof(MarkerInfo, ActivePosition) == 4, "MarkerInfo.ActivePosition");
static_assert(offsetof(MarkerInfo, OtherPosition) == 8, "MarkerInfo.OtherPosition");
static_assert(offsetof(MarkerInfo, ActiveLetter) == 12, "MarkerInfo.ActiveLetter");
static_assert(offsetof(MarkerInfo, Distance) == 40, "MarkerInfo.Distance");
static_assert(offsetof(MarkerInfo, TwoPointLoss) == 68, "MarkerInfo.TwoPointLoss");
static_assert(offsetof(MarkerInfo, TwoPointAttenuation) == 96, "MarkerInfo.TwoPointAttenuation");
static_assert(offsetof(MarkerInfo, LsaAttenuation) == 124, "MarkerInfo.LsaAttenuation");
static_assert(offsetof(MarkerInfo, InsertionLoss) == 152, "MarkerInfo.InsertionLoss");
static_assert(offsetof(MarkerInfo, Reflectance) == 180, "MarkerInfo.Reflectance");
static_assert(offsetof(MarkerInfo, CumulativeLoss) == 208, "MarkerInfo.CumulativeLoss");
static_assert(offsetof(MarkerInfo, OpticalReturnLoss) == 236, "MarkerInfo.OpticalReturnLoss");
#endif

/* Fixed widths of the text out-parameters of the members. */
enum SweeplotTextWidths {
    /* These are byte counts of whole buffers. The caller has to supply at least this much space
       however short the text is, because the full width is written. */
    SWP_LABEL_OUT = 15,          /* GetTraceComment label */
    SWP_COMMENT_OUT = 41,        /* GetTraceComment comment */
    SWP_INSTRUMENT_OUT = 22,     /* GetTraceInfo */
    SWP_SERIAL_OUT = 16,
    SWP_CALDATE_OUT = 12,
    SWP_MODULETYPE_OUT = 12,
    SWP_MODULENUM_OUT = 12,
    SWP_FIRMREV_OUT = 8,
    SWP_BOARDREV_OUT = 12,
    /* GetTotalFiberInfo has five text arguments, so a caller wanting the full set provides 5 * 50
       = 250 bytes. */
    SWP_TOTALFIBER_OUT = 50      /* each text of GetTotalFiberInfo */
};

#ifdef __cplusplus
/* Member names by dispatch identifier, for hosts that call by name. */
struct SweeplotMemberName {
    int32_t DispId;
    const char* Name;
};

/* Holds 100 rows: identifiers 1 to 93 and the seven stock members. The names match the control's
   properties and methods letter for letter, including OverViewType and GetmdbFromPosition. Qt
   looks names up case-sensitively, so tidying a spelling breaks the call. Nothing checks the
   numbers against SweeplotDispId, so both must be edited together. */
inline constexpr SweeplotMemberName kSweeplotMembers[] = {
    {1, "KeepTraceDisplaySettings"}, {2, "LengthUnits"}, {3, "ShowEventBar"},
    {4, "AllowMarkerEdits"}, {5, "Grid"}, {6, "Dotted"}, {7, "ScrollBar"},
    {8, "CurrentTraceFile"}, {9, "ShowOnlyCurrentTrace"}, {10, "ScaleVisible"},
    {11, "OverViewType"}, {12, "GridStyle"}, {13, "ShowEventsBeforeHOffset"},
    {14, "PrepareOlePrinting"}, {15, "PrepareOlePreview"}, {16, "ShowEventNumbering"},
    {17, "IgnoreTraceLimitation"}, {18, "AutoRedraw"}, {19, "MaxLoadedTraces"},
    {20, "CurrentTraceHighlighted"}, {21, "SetTraceData"}, {22, "DeleteEventBarItems"},
    {23, "SetCurrentTraceIndex"}, {24, "AddTrace"}, {25, "Size"}, {26, "DeleteTrace"},
    {27, "DeleteAllTraces"}, {28, "GetCurrentTraceIndex"}, {29, "GetTraceCount"},
    {30, "ZoomOutFull"}, {31, "SetZoomRegion"}, {32, "SetEditPending"},
    {33, "GetTraceNameByIndex"}, {34, "ZoomByStep"}, {35, "ZoomOut"}, {36, "Repaint"},
    {37, "GetZoomStateStr"}, {38, "GetVerticalOffset"}, {39, "SetHorizontalOffset"},
    {40, "SetVerticalOffset"}, {41, "GetHorizontalOffset"}, {42, "MoveMarker"},
    {43, "IsMarkerNearEvent"}, {44, "SetActiveMarker"}, {45, "LockMarkers"},
    {46, "GetMarkerPosition"}, {47, "GetMarkerIndex"}, {48, "IsMarkerNearLandmark"},
    {49, "CopyToClipBoard"}, {50, "GetActiveMarker"}, {51, "GetOndrixPointer"},
    {52, "SetMarker"}, {53, "GetMarkerReflexes"}, {54, "GetMarkerSplices"},
    {55, "GetmdbFromPosition"}, {56, "IsMarkerReflex"}, {57, "IsMarkerSplice"},
    {58, "SetMarkerType"}, {59, "CopyEventTableFromAPIPointer"}, {60, "AddEventBarItem"},
    {61, "ReloadEventBarItems"}, {62, "DisableMarkerMove"}, {63, "SaveTrace"},
    {64, "SetTraceParameterData"}, {65, "SetMeasurementData"}, {66, "SetMiscParameterData"},
    {67, "GetTraceParameterData"}, {68, "GetMeasurementData"}, {69, "GetMiscParameterData"},
    {70, "GetTraceComment"}, {71, "SetTraceComment"}, {72, "GetTraceInfo"},
    {73, "GetIsMarkerNearVicinity"}, {74, "SetIsMarkerNearVicinity"},
    {75, "AddCustomMenuEntry"}, {76, "DeleteCustomMenuEntry"}, {77, "SetContextMenuEntry"},
    {78, "GetTraceData"}, {79, "CreateEmptySlot"}, {80, "GetTotalFiberInfo"},
    {81, "PrintTrace"}, {82, "SendMarkerInformation"}, {83, "IsMarkerLocked"},
    {84, "SendZoomInformation"}, {85, "AddTraceIgnoreCRC"}, {86, "SetTraceColourByIndex"},
    {87, "SaveTraceWithRevision"}, {88, "SetContextMenu"}, {89, "GetTraceColorByIndex"},
    {90, "SetHorizontalOffsetEx"}, {91, "SetVerticalOffsetEx"}, {92, "SetOndrixPointer"},
    {93, "GetZoomRegion"},
    {-501, "BackColor"}, {-513, "ForeColor"}, {-512, "Font"}, {-504, "BorderStyle"},
    {-520, "Appearance"}, {-518, "Caption"}, {-552, "AboutBox"},
};

/* Walks the table from the top and returns the first match, so row order would matter only if an
   identifier appeared twice. 55 gives "GetmdbFromPosition"; 0 and 94 have no row and give null,
   which callers must test for. The returned text is a string literal and must not be freed. */
inline constexpr const char* SweeplotMemberByDispId(int32_t dispId) {
    for (const SweeplotMemberName& m : kSweeplotMembers)
        if (m.DispId == dispId) return m.Name;
    return nullptr;
}
#endif
