#pragma once

#include "Sets.hpp"
#include "VclExport.hpp"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject *Sender)>;

// Hands an exception that escaped a product handler to Application->HandleException (or, with
// no Application, to the log). Never throws.
VCL_EXPORT void HandleGuardedException(std::exception_ptr e) noexcept;

// Runs f and lets nothing escape: every call this layer makes into a product handler goes
// through here, because no exception may cross Qt's event dispatch.
template <class F> void Guarded(F &&f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        HandleGuardedException(std::current_exception());
    }
}

// Raises a TNotifyEvent if set, guarded.
inline void RaiseNotify(const TNotifyEvent &event, TObject *sender) noexcept
{
    if (event) Guarded([&] { event(sender); });
}

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

// Anchors keep, when the parent is resized, the distances from the control to the parent's
// anchored edges as they are when the anchors are set: anchored left and right, the control
// stretches; right only, it moves. Moving the control by code later takes its new place as the
// designed one. [akLeft, akTop] (the default) pins it.
VCL_EXPORT void SetAnchors(QWidget *control, TAnchors anchors);
VCL_EXPORT TAnchors Anchors(const QWidget *control);

// "akLeft,akTop,akRight,akBottom" (blanks and enclosing brackets allowed) to a set; an unknown
// name raises EConvertError.
VCL_EXPORT TAnchors AnchorsFromString(const QString &text);
VCL_EXPORT QString AnchorsToString(TAnchors anchors);

// Name of the dynamic property a .ui file uses to anchor a control:
//   <property name="anchors" stdset="0"><string>akLeft,akTop,akRight</string></property>
inline constexpr const char *AnchorsPropertyName = "anchors";

// Applies the "anchors" dynamic property of every widget below root (the forms do this once
// their layout is set up); raises EConvertError, naming the control, for a malformed value.
VCL_EXPORT void ApplyDesignedAnchors(QWidget *root);
