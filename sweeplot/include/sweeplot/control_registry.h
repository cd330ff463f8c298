#pragma once
// A small registry of the suite's visual controls: a host creates a control from its class
// identifier (or ProgID) string, as it would create an ActiveX control.

#include <QString>
#include <QWidget>

#include "sweeplot_ctrl.h"

namespace otdr::controls {

using ControlFactory = QWidget* (*)(QWidget* parent);

// Registers a class under its class identifier and ProgID; false when either is empty or the
// class identifier is taken by another factory.
SWEEPLOT_API bool RegisterControlClass(const QString& clsid, const QString& progId, ControlFactory factory);
SWEEPLOT_API bool UnregisterControlClass(const QString& clsid);
// A new control of the class named by its class identifier (braces and case do not matter) or
// ProgID; null when no such class is registered.
SWEEPLOT_API QWidget* CreateControl(const QString& clsidOrProgId, QWidget* parent = nullptr);
SWEEPLOT_API bool IsControlRegistered(const QString& clsidOrProgId);

}  // namespace otdr::controls

// Registration entry points of the plot control's library (the control and its property
// page); 0 on success, SELFREG_E_CLASS (0x80040201) when a class cannot be (un)registered.
extern "C" SWEEPLOT_API int32_t SweeplotRegisterServer(void);
extern "C" SWEEPLOT_API int32_t SweeplotUnregisterServer(void);
