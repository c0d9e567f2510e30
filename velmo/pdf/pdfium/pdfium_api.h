// The C interface of the PDFium library as we call it: handle types, the
// structures passed by value or pointer, and the constants we use. Written for
// the x86_64 System V ABI (PDFium's calling convention there is the plain C
// one). Layouts must match the library exactly: PDFium reads and writes these
// structures in place, so a wrong field order corrupts memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Opaque handles. Each is a pointer to an incomplete type, so handles of
// different kinds cannot be mixed up.
struct fpdf_action_t__;
struct fpdf_annotation_t__;
struct fpdf_attachment_t__;
struct fpdf_bitmap_t__;
struct fpdf_bookmark_t__;
struct fpdf_clippath_t__;
struct fpdf_dest_t__;
struct fpdf_document_t__;
struct fpdf_font_t__;
struct fpdf_form_handle_t__;
struct fpdf_link_t__;
struct fpdf_page_t__;
struct fpdf_pagelink_t__;
struct fpdf_pageobject_t__;
struct fpdf_pageobjectmark_t__;
struct fpdf_pathsegment_t;
struct fpdf_schhandle_t__;
struct fpdf_structtree_t__;
struct fpdf_textpage_t__;

using FPDF_ACTION = fpdf_action_t__*;
using FPDF_ANNOTATION = fpdf_annotation_t__*;
using FPDF_ATTACHMENT = fpdf_attachment_t__*;
using FPDF_BITMAP = fpdf_bitmap_t__*;
using FPDF_BOOKMARK = fpdf_bookmark_t__*;
using FPDF_CLIPPATH = fpdf_clippath_t__*;
using FPDF_DEST = fpdf_dest_t__*;
using FPDF_DOCUMENT = fpdf_document_t__*;
using FPDF_FONT = fpdf_font_t__*;
using FPDF_FORMHANDLE = fpdf_form_handle_t__*;
using FPDF_LINK = fpdf_link_t__*;
using FPDF_PAGE = fpdf_page_t__*;
using FPDF_PAGELINK = fpdf_pagelink_t__*;
using FPDF_PAGEOBJECT = fpdf_pageobject_t__*;
using FPDF_PAGEOBJECTMARK = fpdf_pageobjectmark_t__*;
using FPDF_PATHSEGMENT = const fpdf_pathsegment_t*;
using FPDF_SCHHANDLE = fpdf_schhandle_t__*;
using FPDF_STRUCTTREE = fpdf_structtree_t__*;
using FPDF_TEXTPAGE = fpdf_textpage_t__*;

// Scalar types. FPDF_DWORD and the many `unsigned long` lengths are 64 bits
// wide on this platform; FPDF_WCHAR text is UTF-16LE.
using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_WCHAR = unsigned short;
using FPDF_BYTESTRING = const char*;
using FPDF_WIDESTRING = const FPDF_WCHAR*;
using FPDF_ANNOTATION_SUBTYPE = int;
using FPDF_ANNOT_APPEARANCEMODE = int;
using FPDF_OBJECT_TYPE = int;
using FPDF_TEXT_RENDERMODE = int;  // a C enum: int-sized
using FPDFANNOT_COLORTYPE = int;   // a C enum: int-sized

struct FS_MATRIX {
  float a, b, c, d, e, f;
};

// Note the field order: left, top, right, bottom.
struct FS_RECTF {
  float left, top, right, bottom;
};

struct FS_SIZEF {
  float width, height;
};

struct FS_POINTF {
  float x, y;
};

struct FS_QUADPOINTSF {
  float x1, y1, x2, y2, x3, y3, x4, y4;
};

struct FPDF_IMAGEOBJ_METADATA {
  unsigned int width;
  unsigned int height;
  float horizontal_dpi;
  float vertical_dpi;
  unsigned int bits_per_pixel;
  int colorspace;
  int marked_content_id;
};

// Fields up to `version` are read: version 2 adds the isolate and embedder
// slot (unused without V8), 3 the platform, 4 the renderer choice.
struct FPDF_LIBRARY_CONFIG {
  int version;
  const char** m_pUserFontPaths;
  void* m_pIsolate;
  unsigned int m_v8EmbedderSlot;
  void* m_pPlatform;
  int m_RendererType;  // FPDF_RENDERER_TYPE
};

// PDFium calls WriteBlock with the structure it was given, so a writer embeds
// this as its first member and finds its own state from `pThis`. Returns
// non-zero on success. `version` must be 1.
struct FPDF_FILEWRITE {
  int version;
  int (*WriteBlock)(FPDF_FILEWRITE* pThis, const void* pData, unsigned long size);
};

// Random access reads for FPDF_LoadCustomDocument and JPEG loading. Returns
// non-zero on success.
struct FPDF_FILEACCESS {
  unsigned long m_FileLen;
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
  void* m_Param;
};

struct FPDF_SYSTEMTIME {
  unsigned short wYear;
  unsigned short wMonth;
  unsigned short wDayOfWeek;
  unsigned short wDay;
  unsigned short wHour;
  unsigned short wMinute;
  unsigned short wSecond;
  unsigned short wMilliseconds;
};

struct IPDF_JSPLATFORM;  // JavaScript platform callbacks; we never give one

using FPDF_TimerCallback = void (*)(int idEvent);

// The form filler's callbacks, in the layout of interface version 1 (the
// stable one): PDFium reads nothing past m_pJsPlatform when `version` is 1,
// and calls only callbacks that are not null. Version 2 appends experimental
// XFA and focus callbacks that we do not use, so they are not declared.
struct FPDF_FORMFILLINFO {
  int version;
  void (*Release)(FPDF_FORMFILLINFO* pThis);
  void (*FFI_Invalidate)(FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left, double top, double right,
                         double bottom);
  void (*FFI_OutputSelectedRect)(FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left, double top, double right,
                                 double bottom);
  void (*FFI_SetCursor)(FPDF_FORMFILLINFO* pThis, int nCursorType);
  int (*FFI_SetTimer)(FPDF_FORMFILLINFO* pThis, int uElapse, FPDF_TimerCallback lpTimerFunc);
  void (*FFI_KillTimer)(FPDF_FORMFILLINFO* pThis, int nTimerID);
  FPDF_SYSTEMTIME (*FFI_GetLocalTime)(FPDF_FORMFILLINFO* pThis);
  void (*FFI_OnChange)(FPDF_FORMFILLINFO* pThis);
  FPDF_PAGE (*FFI_GetPage)(FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, int nPageIndex);
  FPDF_PAGE (*FFI_GetCurrentPage)(FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document);
  int (*FFI_GetRotation)(FPDF_FORMFILLINFO* pThis, FPDF_PAGE page);
  void (*FFI_ExecuteNamedAction)(FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING namedAction);
  void (*FFI_SetTextFieldFocus)(FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING value, FPDF_DWORD valueLen,
                                FPDF_BOOL is_focus);
  void (*FFI_DoURIAction)(FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING bsURI);
  void (*FFI_DoGoToAction)(FPDF_FORMFILLINFO* pThis, int nPageIndex, int zoomMode, float* fPosArray,
                           int sizeofArray);
  IPDF_JSPLATFORM* m_pJsPlatform;
};

// Library configuration.
inline constexpr int FPDF_RENDERERTYPE_AGG = 0;
inline constexpr int FPDF_RENDERERTYPE_SKIA = 1;

// FPDF_GetLastError codes.
inline constexpr unsigned long FPDF_ERR_SUCCESS = 0;
inline constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
inline constexpr unsigned long FPDF_ERR_FILE = 2;
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
inline constexpr unsigned long FPDF_ERR_PAGE = 6;

// Render flags.
inline constexpr int FPDF_ANNOT = 0x01;
inline constexpr int FPDF_LCD_TEXT = 0x02;
inline constexpr int FPDF_NO_NATIVETEXT = 0x04;
inline constexpr int FPDF_GRAYSCALE = 0x08;
inline constexpr int FPDF_REVERSE_BYTE_ORDER = 0x10;  // write R, G, B, A instead of B, G, R, A
inline constexpr int FPDF_CONVERT_FILL_TO_STROKE = 0x20;
inline constexpr int FPDF_DEBUG_INFO = 0x80;
inline constexpr int FPDF_NO_CATCH = 0x100;
inline constexpr int FPDF_RENDER_LIMITEDIMAGECACHE = 0x200;
inline constexpr int FPDF_RENDER_FORCEHALFTONE = 0x400;
inline constexpr int FPDF_PRINTING = 0x800;
inline constexpr int FPDF_RENDER_NO_SMOOTHTEXT = 0x1000;
inline constexpr int FPDF_RENDER_NO_SMOOTHIMAGE = 0x2000;
inline constexpr int FPDF_RENDER_NO_SMOOTHPATH = 0x4000;

// Bitmap formats.
inline constexpr int FPDFBitmap_Unknown = 0;
inline constexpr int FPDFBitmap_Gray = 1;
inline constexpr int FPDFBitmap_BGR = 2;
inline constexpr int FPDFBitmap_BGRx = 3;
inline constexpr int FPDFBitmap_BGRA = 4;
inline constexpr int FPDFBitmap_BGRA_Premul = 5;

// FPDF_SaveAsCopy / FPDF_SaveWithVersion flags. 0 writes a complete file.
inline constexpr FPDF_DWORD FPDF_INCREMENTAL = 1;
inline constexpr FPDF_DWORD FPDF_NO_INCREMENTAL = 2;
inline constexpr FPDF_DWORD FPDF_REMOVE_SECURITY = 3;

// Page object types.
inline constexpr int FPDF_PAGEOBJ_UNKNOWN = 0;
inline constexpr int FPDF_PAGEOBJ_TEXT = 1;
inline constexpr int FPDF_PAGEOBJ_PATH = 2;
inline constexpr int FPDF_PAGEOBJ_IMAGE = 3;
inline constexpr int FPDF_PAGEOBJ_SHADING = 4;
inline constexpr int FPDF_PAGEOBJ_FORM = 5;

// Path segment types.
inline constexpr int FPDF_SEGMENT_UNKNOWN = -1;
inline constexpr int FPDF_SEGMENT_LINETO = 0;
inline constexpr int FPDF_SEGMENT_BEZIERTO = 1;
inline constexpr int FPDF_SEGMENT_MOVETO = 2;

// Path fill modes.
inline constexpr int FPDF_FILLMODE_NONE = 0;
inline constexpr int FPDF_FILLMODE_ALTERNATE = 1;
inline constexpr int FPDF_FILLMODE_WINDING = 2;

// Line caps and joins.
inline constexpr int FPDF_LINECAP_BUTT = 0;
inline constexpr int FPDF_LINECAP_ROUND = 1;
inline constexpr int FPDF_LINECAP_PROJECTING_SQUARE = 2;
inline constexpr int FPDF_LINEJOIN_MITER = 0;
inline constexpr int FPDF_LINEJOIN_ROUND = 1;
inline constexpr int FPDF_LINEJOIN_BEVEL = 2;

// Text render modes.
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_UNKNOWN = -1;
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_FILL = 0;
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_STROKE = 1;
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_FILL_STROKE = 2;
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_INVISIBLE = 3;
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_FILL_CLIP = 4;
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_STROKE_CLIP = 5;
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_FILL_STROKE_CLIP = 6;
inline constexpr FPDF_TEXT_RENDERMODE FPDF_TEXTRENDERMODE_CLIP = 7;

// Font types for FPDFText_LoadFont.
inline constexpr int FPDF_FONT_TYPE1 = 1;
inline constexpr int FPDF_FONT_TRUETYPE = 2;

// Text search flags.
inline constexpr unsigned long FPDF_MATCHCASE = 0x1;
inline constexpr unsigned long FPDF_MATCHWHOLEWORD = 0x2;
inline constexpr unsigned long FPDF_CONSECUTIVE = 0x4;

// Annotation subtypes.
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_UNKNOWN = 0;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_TEXT = 1;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_LINK = 2;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_FREETEXT = 3;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_LINE = 4;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_SQUARE = 5;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_CIRCLE = 6;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_POLYGON = 7;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_POLYLINE = 8;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_HIGHLIGHT = 9;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_UNDERLINE = 10;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_SQUIGGLY = 11;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_STRIKEOUT = 12;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_STAMP = 13;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_CARET = 14;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_INK = 15;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_POPUP = 16;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_FILEATTACHMENT = 17;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_SOUND = 18;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_MOVIE = 19;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_WIDGET = 20;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_SCREEN = 21;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_PRINTERMARK = 22;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_TRAPNET = 23;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_WATERMARK = 24;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_THREED = 25;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_RICHMEDIA = 26;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_XFAWIDGET = 27;
inline constexpr FPDF_ANNOTATION_SUBTYPE FPDF_ANNOT_REDACT = 28;

// Annotation flags (the /F entry).
inline constexpr int FPDF_ANNOT_FLAG_NONE = 0;
inline constexpr int FPDF_ANNOT_FLAG_INVISIBLE = 1 << 0;
inline constexpr int FPDF_ANNOT_FLAG_HIDDEN = 1 << 1;
inline constexpr int FPDF_ANNOT_FLAG_PRINT = 1 << 2;
inline constexpr int FPDF_ANNOT_FLAG_NOZOOM = 1 << 3;
inline constexpr int FPDF_ANNOT_FLAG_NOROTATE = 1 << 4;
inline constexpr int FPDF_ANNOT_FLAG_NOVIEW = 1 << 5;
inline constexpr int FPDF_ANNOT_FLAG_READONLY = 1 << 6;
inline constexpr int FPDF_ANNOT_FLAG_LOCKED = 1 << 7;
inline constexpr int FPDF_ANNOT_FLAG_TOGGLENOVIEW = 1 << 8;

// Appearance streams.
inline constexpr FPDF_ANNOT_APPEARANCEMODE FPDF_ANNOT_APPEARANCEMODE_NORMAL = 0;
inline constexpr FPDF_ANNOT_APPEARANCEMODE FPDF_ANNOT_APPEARANCEMODE_ROLLOVER = 1;
inline constexpr FPDF_ANNOT_APPEARANCEMODE FPDF_ANNOT_APPEARANCEMODE_DOWN = 2;

// Annotation colour kinds.
inline constexpr FPDFANNOT_COLORTYPE FPDFANNOT_COLORTYPE_Color = 0;
inline constexpr FPDFANNOT_COLORTYPE FPDFANNOT_COLORTYPE_InteriorColor = 1;

// PDF object types (FPDFAnnot_GetValueType).
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_UNKNOWN = 0;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_BOOLEAN = 1;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_NUMBER = 2;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_STRING = 3;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_NAME = 4;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_ARRAY = 5;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_DICTIONARY = 6;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_STREAM = 7;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_NULLOBJ = 8;
inline constexpr FPDF_OBJECT_TYPE FPDF_OBJECT_REFERENCE = 9;

// Document form types (FPDF_GetFormType).
inline constexpr int FORMTYPE_NONE = 0;
inline constexpr int FORMTYPE_ACRO_FORM = 1;
inline constexpr int FORMTYPE_XFA_FULL = 2;
inline constexpr int FORMTYPE_XFA_FOREGROUND = 3;

// Form field types (FPDFAnnot_GetFormFieldType).
inline constexpr int FPDF_FORMFIELD_UNKNOWN = 0;
inline constexpr int FPDF_FORMFIELD_PUSHBUTTON = 1;
inline constexpr int FPDF_FORMFIELD_CHECKBOX = 2;
inline constexpr int FPDF_FORMFIELD_RADIOBUTTON = 3;
inline constexpr int FPDF_FORMFIELD_COMBOBOX = 4;
inline constexpr int FPDF_FORMFIELD_LISTBOX = 5;
inline constexpr int FPDF_FORMFIELD_TEXTFIELD = 6;
inline constexpr int FPDF_FORMFIELD_SIGNATURE = 7;

// Form field flags (the /Ff entry).
inline constexpr int FPDF_FORMFLAG_NONE = 0;
inline constexpr int FPDF_FORMFLAG_READONLY = 1 << 0;
inline constexpr int FPDF_FORMFLAG_REQUIRED = 1 << 1;
inline constexpr int FPDF_FORMFLAG_NOEXPORT = 1 << 2;
inline constexpr int FPDF_FORMFLAG_TEXT_MULTILINE = 1 << 12;
inline constexpr int FPDF_FORMFLAG_TEXT_PASSWORD = 1 << 13;
inline constexpr int FPDF_FORMFLAG_CHOICE_COMBO = 1 << 17;
inline constexpr int FPDF_FORMFLAG_CHOICE_EDIT = 1 << 18;
inline constexpr int FPDF_FORMFLAG_CHOICE_MULTI_SELECT = 1 << 21;

// Keyboard and mouse modifiers for the FORM_On* events.
inline constexpr int FWL_EVENTFLAG_ShiftKey = 1 << 0;
inline constexpr int FWL_EVENTFLAG_ControlKey = 1 << 1;
inline constexpr int FWL_EVENTFLAG_AltKey = 1 << 2;
inline constexpr int FWL_EVENTFLAG_MetaKey = 1 << 3;
inline constexpr int FWL_EVENTFLAG_KeyPad = 1 << 4;
inline constexpr int FWL_EVENTFLAG_AutoRepeat = 1 << 5;
inline constexpr int FWL_EVENTFLAG_LeftButtonDown = 1 << 6;
inline constexpr int FWL_EVENTFLAG_MiddleButtonDown = 1 << 7;
inline constexpr int FWL_EVENTFLAG_RightButtonDown = 1 << 8;

// Action types.
inline constexpr unsigned long PDFACTION_UNSUPPORTED = 0;
inline constexpr unsigned long PDFACTION_GOTO = 1;
inline constexpr unsigned long PDFACTION_REMOTEGOTO = 2;
inline constexpr unsigned long PDFACTION_URI = 3;
inline constexpr unsigned long PDFACTION_LAUNCH = 4;
inline constexpr unsigned long PDFACTION_EMBEDDEDGOTO = 5;

// FPDFPage_Flatten: what to flatten for, and its results.
inline constexpr int FLAT_NORMALDISPLAY = 0;
inline constexpr int FLAT_PRINT = 1;
inline constexpr int FLATTEN_FAIL = 0;
inline constexpr int FLATTEN_SUCCESS = 1;
inline constexpr int FLATTEN_NOTHINGTODO = 2;
