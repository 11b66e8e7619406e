#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "profile_store.h"
#include "rule.h"
#include "rule_eval.h"
#include "start_options.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;

namespace aerolux {

class RulesEditor;
class StatusMessage;

// The ten points of a profile's curve, drawn small beside its name. Decoration: hidden from
// assistive technology, which reads the row's text.
class CurvePreview : public QWidget {
  Q_OBJECT

 public:
  explicit CurvePreview(QWidget* parent = nullptr);
  void setPoints(QList<double> points);
  QSize sizeHint() const override { return {72, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<double> points_;
};

// What the profiles sheet lists and marks: the folder's profiles and which one is active.
struct ProfilesSheetState {
  QList<ProfileEntry> entries;
  QString active;
  bool activeChanged = false;
  // A fan is chosen and open: Apply and "Save current as" need one.
  bool fanReady = false;
  // The rules file's rules, or why it cannot be used, and how each rule stands now (empty when
  // not known).
  RuleList rules{};
  QString rulesProblem{};
  QList<RuleStanding> ruleStandings{};
  // What the next start does; the console keeps it in the settings.
  StartOptions start{};
  // A tray shows the console (closing the window can leave it running).
  bool trayShown = false;
};

// The profiles, over the window as the device dialog is: the list (name, what it runs, a small
// drawing of its curve; a broken file with why), Apply, Save current as, Rename, Delete and
// Import a curve file, and what a start does; beside them the rules that pick a profile by
// themselves. The sheet does no work itself: each button is a signal, every edit of the rules or
// of the start emits the edited whole, and the console answers with a new state and a message in
// the sheet's own line.
class ProfilesSheet : public QDialog {
  Q_OBJECT

 public:
  explicit ProfilesSheet(QWidget* parent = nullptr);

  void render(const ProfilesSheetState& state);
  // A line under the list: what the last action did, or why it failed.
  void showOutcome(const QString& message, bool failed);

  // The selected profile's name; empty when none or a broken file is selected.
  QString selectedName() const;
  void select(const QString& name);
  QLineEdit& nameField() { return *name_; }
  RulesEditor& rulesEditor() { return *rules_; }
  StartOptionsGroup& startOptions() { return *start_; }

 signals:
  void applyRequested(const QString& name);
  void saveCurrentRequested(const QString& name);
  void renameRequested(const QString& from, const QString& to);
  void deleteRequested(const QString& name);
  void importRequested(const QString& name);
  void rulesEdited(const RuleList& rules);
  void startOptionsEdited(const StartOptions& options);

 private:
  void updateButtons();
  void askDelete();

  ProfilesSheetState state_;
  QListWidget* list_;
  QLineEdit* name_;
  QPushButton* apply_;
  QPushButton* save_;
  QPushButton* rename_;
  QPushButton* delete_;
  QPushButton* import_;
  RulesEditor* rules_;
  StartOptionsGroup* start_;
  StatusMessage* outcome_;
  QPointer<QMessageBox> confirm_;
};

// The second line of a profile's row: "Gear 2 · PWM 1=30 2=45", "Natural wind · 60 s".
QString profileSummary(const Profile& profile);

}  // namespace aerolux
