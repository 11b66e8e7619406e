#pragma once

// Accessible interfaces of the painted widgets. A widget class registers the role it shows to
// screen readers once; the factory then serves every instance of that class.
//
// Button-like widgets (QAbstractButton subclasses) get Press, and Toggle when checkable; the
// action clicks the button in a later step of the event loop, never inside the accessibility
// call. Label-like widgets report their accessibleName() and accessibleDescription().

#include <QAccessible>

class QMetaObject;

namespace aerolux::a11y {

void registerButton(const QMetaObject& widgetClass, QAccessible::Role role);
void registerLabel(const QMetaObject& widgetClass,
                   QAccessible::Role role = QAccessible::StaticText);
// Pure decoration (an icon beside a text that already says it): shown to assistive technology as
// invisible and without a name, so that screen readers pass over it.
void registerDecoration(const QMetaObject& widgetClass);

}  // namespace aerolux::a11y
