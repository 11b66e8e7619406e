/*
 * Tells assistive technology what the custom widgets are. Widget classes register a role under
 * their class name; when Qt asks for an accessible interface, factory() looks that name up and
 * builds a button, label or decoration interface. Qt keeps the interface it gets for a widget, so
 * a class must be registered before one of its widgets is first queried, for example in the
 * constructor.
 */
#include "ui_accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QMetaObject>
#include <QPointer>

namespace aerolux::a11y {

namespace {

enum class Kind { Button, Label, Decoration };

struct Registration {
  Kind kind;
  QAccessible::Role role;
};

QHash<QString, Registration>& registry() {
  static QHash<QString, Registration> classes;
  return classes;
}

class ButtonAccessible : public QAccessibleWidget {
 public:
  ButtonAccessible(QAbstractButton* button, QAccessible::Role role)
      : QAccessibleWidget(button, role) {}

  // An accessible name set on the widget wins; otherwise the button's own text is its name.
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? button()->text() : name;
    }
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (button()->isDown()) s.pressed = true;
    if (button()->isCheckable()) {
      // A tab reports its checked state as selected, while other checkable buttons report it as
      // checked.
      if (role() == QAccessible::PageTab) {
        s.selectable = true;
        s.selected = button()->isChecked();
      } else {
        s.checkable = true;
        s.checked = button()->isChecked();
      }
    }
    return s;
  }

  // A disabled button offers nothing, a check box only toggle, other buttons press, and toggle as
  // well if they are checkable.
  QStringList actionNames() const override {
    QStringList names;
    if (!widget()->isEnabled()) return names;
    if (button()->isCheckable() && role() == QAccessible::CheckBox) {
      names << toggleAction();
    } else {
      names << pressAction();
      if (button()->isCheckable()) names << toggleAction();
    }
    return names;
  }

  // Press and toggle both end in click(), so a button that leaves its checked state to its owner
  // just reports the wish here too.
  void doAction(const QString& actionName) override {
    if (!widget()->isEnabled()) return;
    if (actionName != pressAction() && actionName != toggleAction()) return;
    // Screen readers call in from their own dispatch; the click's handlers run on the loop.
    QMetaObject::invokeMethod(
        button(),
        [target = QPointer<QAbstractButton>(button())] {
          // The button may have been deleted or disabled between the request and this queued call.
          if (target && target->isEnabled()) target->click();
        },
        Qt::QueuedConnection);
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Keeps purely visual widgets out of what is read aloud: marked invisible, not focusable and
// without text.
class DecorationAccessible : public QAccessibleWidget {
 public:
  explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    s.focusable = false;
    return s;
  }
  QString text(QAccessible::Text) const override { return {}; }
};

// Qt calls this with the object's class name and then those of its base classes, so a registration
// also covers subclasses that have none. Null leaves the object to other factories.
QAccessibleInterface* factory(const QString& key, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const auto it = registry().constFind(key);
  if (it == registry().constEnd()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (it->kind == Kind::Button) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    return button ? new ButtonAccessible(button, it->role) : nullptr;
  }
  if (it->kind == Kind::Decoration) return new DecorationAccessible(widget);
  return new QAccessibleWidget(widget, it->role);
}

void add(const QMetaObject& widgetClass, Registration registration) {
  // The static initialiser installs the factory once, however many classes register; the comma
  // expression only gives it a value to store.
  static const bool installed = (QAccessible::installFactory(&factory), true);
  (void)installed;
  // The name includes the namespace, as in the key Qt passes to factory(). Registering a class
  // again replaces its entry, so widgets can do it in each constructor.
  registry().insert(QString::fromLatin1(widgetClass.className()), registration);
}

}  // namespace

void registerButton(const QMetaObject& widgetClass, QAccessible::Role role) {
  add(widgetClass, {Kind::Button, role});
}

void registerLabel(const QMetaObject& widgetClass, QAccessible::Role role) {
  add(widgetClass, {Kind::Label, role});
}

void registerDecoration(const QMetaObject& widgetClass) {
  add(widgetClass, {Kind::Decoration, QAccessible::NoRole});
}

}  // namespace aerolux::a11y
