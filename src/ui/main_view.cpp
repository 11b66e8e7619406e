/*
 * Assembles the main window's content and passes state down and user actions up. The constructor
 * builds a scrollable body with the navigation rail, the page column, the send log and the live
 * panel, and lays a floating button and a message bar over it. Signals of the children are relayed
 * as signals of this view; render then writes the resulting HomeState into the children. A refresh
 * limited to live data goes to the live panel alone. The second page is a placeholder until
 * setCurvePage supplies the real one with its own render function.
 */
#include "main_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "basic_page.h"
#include "card.h"
#include "decoration_icon.h"
#include "device_card.h"
#include "extended_fab.h"
#include "home_state.h"
#include "keyboard_conventions.h"
#include "live_panel.h"
#include "material_icons.h"
#include "navigation_rail.h"
#include "page_stack.h"
#include "pwm_slider.h"
#include "send_log_card.h"
#include "snackbar.h"
#include "theme.h"

namespace aerolux {

namespace {

QCheckBox* makeCheckBox(const QString& text, const QString& toolTip, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setToolTip(toolTip);
  box->setCursor(Qt::PointingHandCursor);
  return box;
}

}  // namespace

MainView::MainView(QWidget* parent) : QWidget(parent) {
  // Comes first because the widgets created below ask the theme for their fonts.
  theme::ensureFonts();
  setObjectName(QStringLiteral("mainView"));
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, theme::color(theme::kSurface));
  setPalette(background);

  // The floating button and the message stay over the window's corner; only the body scrolls.
  bodyScroll_ = new QScrollArea(this);
  bodyScroll_->setObjectName(QStringLiteral("bodyScroll"));
  bodyScroll_->setFrameShape(QFrame::NoFrame);
  // Together with the body's minimum size this gives two behaviours: in a window larger than
  // kLayoutSize the body grows to fill it, in a smaller one it keeps kLayoutSize and scroll bars
  // appear.
  bodyScroll_->setWidgetResizable(true);
  // Keeps the scroll area itself from being a stop in the tab chain.
  bodyScroll_->setFocusPolicy(Qt::NoFocus);
  // Neither the viewport nor the body paints a background, so the surface colour set on this view
  // shows through.
  bodyScroll_->viewport()->setAutoFillBackground(false);
  body_ = new QWidget(bodyScroll_);
  body_->setObjectName(QStringLiteral("body"));
  body_->setAutoFillBackground(false);
  body_->setMinimumSize(kLayoutSize);
  bodyScroll_->setWidget(body_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(bodyScroll_);

  auto* columns = new QHBoxLayout(body_);
  columns->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  columns->setSpacing(kMargin);

  auto* left = new QVBoxLayout;
  left->setSpacing(kMargin);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  rail_ = new NavigationRail({QStringLiteral("Basic"), QStringLiteral("Curve")}, body_);
  rail_->setObjectName(QStringLiteral("navigationRail"));
  rail_->destination(0)->setToolTip(QStringLiteral("Select Gears and Set Their PWM."));
  rail_->destination(1)->setToolTip(QStringLiteral("Shape the Natural Curve and Set It."));
  connect(rail_, &NavigationRail::destinationSelected, this, &MainView::pageSelected);
  profilesEntry_ = rail_->addAction(QStringLiteral("Profiles"), icons::glyph(icons::kBookmarks));
  profilesEntry_->setToolTip(QStringLiteral("Apply, Save and Manage Profiles."));
  connect(profilesEntry_, &QAbstractButton::clicked, this, &MainView::profilesRequested);
  resumeRules_ = rail_->addAction(QStringLiteral("Resume rules"), icons::glyph(icons::kPlayArrow));
  resumeRules_->setToolTip(QStringLiteral("Let the Rules Switch Profiles Again."));
  // Shown only while the rules are paused; see setRulesPaused.
  resumeRules_->hide();
  connect(resumeRules_, &QAbstractButton::clicked, this, &MainView::resumeRulesRequested);
  top->addWidget(rail_);
  top->addSpacing(4);
  top->addWidget(new Divider(Qt::Vertical, body_));
  top->addWidget(makePageColumn(), 1);
  left->addLayout(top, 1);

  sendLog_ = new SendLogCard(body_);
  connect(sendLog_, &SendLogCard::cleanPressed, this, &MainView::cleanLogPressed);
  left->addWidget(sendLog_);
  columns->addLayout(left, 1);

  live_ = new LivePanel(body_);
  connect(live_, &LivePanel::notifyToggled, this, &MainView::notifyToggled);
  connect(live_, &LivePanel::recordToggled, this, &MainView::recordToggled);
  columns->addWidget(live_);
  // The body stays hidden until render gets a state with a device; until then only the floating
  // button, and a message if there is one, can be seen.
  bodyScroll_->hide();

  // A child of this view and not of the body, so it neither scrolls nor disappears when the body
  // is hidden. No layout manages it; placeFloating does.
  fab_ = new ExtendedFab(icons::glyph(icons::kDevices), QStringLiteral("Select Device"), this);
  fab_->setObjectName(QStringLiteral("selectDevice"));
  connect(fab_, &QAbstractButton::clicked, this, &MainView::selectDeviceRequested);

  snackbar_ = new Snackbar(this);
  snackbar_->setObjectName(QStringLiteral("snackbar"));
  // The device's serial stays readable while a message is shown.
  snackbar_->setKeepClear(live_->deviceCard());
  // Scrolling moves the device card, which the message has to keep clear of, so the message is
  // placed again at every step.
  for (QScrollBar* bar : {bodyScroll_->horizontalScrollBar(), bodyScroll_->verticalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, &MainView::placeFloating);
  }
  placeFloating();
}

MainView::~MainView() = default;

// Called once, from the constructor. It sets pages_ and basicPage_, which setCurvePage and render
// use without checking.
QWidget* MainView::makePageColumn() {
  auto* column = new QWidget(body_);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 8, 8, 8);
  header->setSpacing(12);
  // The title beside it names the page; the icon is decoration.
  pageIcon_ = new DecorationIcon(QString(), 32, theme::color(theme::kPrimary), column);
  pageIcon_->setObjectName(QStringLiteral("pageIcon"));
  header->addWidget(pageIcon_);
  pageTitle_ = new QLabel(column);
  pageTitle_->setObjectName(QStringLiteral("pageTitle"));
  pageTitle_->setTextFormat(Qt::PlainText);
  pageTitle_->setFont(theme::textFont(22));
  header->addWidget(pageTitle_);
  header->addStretch(1);

  enableCtrl_ = makeCheckBox(QStringLiteral("Enable Ctrl"),
                             QStringLiteral("Enable Control while Selecting Gear."), column);
  enableCtrl_->setObjectName(QStringLiteral("enableCtrl"));
  // clicked and not toggled: render calls setChecked, and that must not be reported as the user's
  // choice.
  connect(enableCtrl_, &QCheckBox::clicked, this, &MainView::enableCtrlToggled);
  header->addWidget(enableCtrl_);
  header->addSpacing(8);
  safelyCtrl_ = makeCheckBox(
      QStringLiteral("Safely Ctrl"),
      QStringLiteral(
          "Append Command<Gear=0,> to the End of the Control Command to Make the Control Safer."),
      column);
  safelyCtrl_->setObjectName(QStringLiteral("safelyCtrl"));
  connect(safelyCtrl_, &QCheckBox::clicked, this, &MainView::safelyCtrlToggled);
  header->addWidget(safelyCtrl_);
  layout->addLayout(header);
  layout->addWidget(new Divider(Qt::Horizontal, column));

  pages_ = new PageStack(column);
  pages_->setObjectName(QStringLiteral("pages"));
  basicPage_ = new BasicPage;
  connect(basicPage_, &BasicPage::gearTapped, this, &MainView::gearTapped);
  connect(basicPage_, &BasicPage::setPressed, this, &MainView::setPressed);
  connect(basicPage_, &BasicPage::resetGearsPressed, this, &MainView::resetGearsPressed);
  connect(basicPage_, &BasicPage::pwmChanged, this, &MainView::pwmChanged);
  pages_->setPage(0, basicPage_);
  // Fills index 1 so that the stack has a page for the rail's second destination before
  // setCurvePage is called.
  auto* placeholder = new QWidget;
  placeholder->setObjectName(QStringLiteral("curvePlaceholder"));
  pages_->setPage(1, placeholder);
  layout->addWidget(pages_, 1);
  return column;
}

// The page must already contain its controls, since the tab order is built from those present now.
// The render function is only stored here; it first runs at the next full refresh.
void MainView::setCurvePage(QWidget* page, std::function<void(const HomeState&)> render) {
  pages_->setPage(1, page);
  renderCurvePage_ = std::move(render);
  // The page was made after this view, so its controls sit at the end of the tab chain, after
  // the floating button; Tab should reach them where the page is, before the send log.
  QList<QWidget*> controls;
  // The focus chain is a ring, so the walk starts behind the page and ends on coming back to it.
  // The controls are collected before any is moved, because setTabOrder relinks the very chain
  // this loop follows.
  for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
    // setTabOrder ignores a pair with a widget that takes no focus.
    if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) controls << w;
  }
  // Each control is linked behind the one before it, beginning at the Basic page's slider: with
  // controls A and B the order becomes slider, A, B, and whatever followed the slider now comes
  // after B.
  QWidget* previous = basicPage_->slider();
  for (QWidget* control : std::as_const(controls)) {
    setTabOrder(previous, control);
    previous = control;
  }
}

// A profile "Quiet" is shown as "Quiet", or as "Quiet*" once changed. Without a name the entry
// reads "Profiles" and `changed` has no effect.
void MainView::setActiveProfile(const QString& name, bool changed) {
  // Called on every refresh of the page; the caption is measured and elided only when it changes.
  const QString caption =
      name.isEmpty() ? QStringLiteral("Profiles") : (changed ? name + u'*' : name);
  if (caption == profileCaption_) return;
  profileCaption_ = caption;
  profilesEntry_->setCaption(caption);
}

void MainView::setRulesPaused(bool paused) {
  // Equal values mean the entry is in the wrong state: hidden while paused, or not hidden while
  // not paused. isHidden tells what was last asked for this entry itself; isVisible would also be
  // false whenever the body around it is hidden.
  if (resumeRules_->isHidden() == paused) resumeRules_->setVisible(paused);
}

void MainView::showError(const QString& message) { snackbar_->showMessage(message); }

void MainView::showStatus(const QString& message) {
  snackbar_->showMessage(message, Snackbar::Kind::Status);
}

// With RefreshScope::LiveData everything but the live panel keeps what it shows, including whether
// the body is visible. A change of device, page, busy state or checkbox therefore needs a wider
// scope.
void MainView::render(const HomeState& state, RefreshScope scope) {
  if (scope == RefreshScope::LiveData) {
    live_->render(state);
    return;
  }
  // Acts only on a change: the body is hidden though there is a device, or shown though there is
  // none. The floating widgets are placed again because the device card has appeared or gone.
  if (bodyScroll_->isHidden() != state.device.isNull()) {
    bodyScroll_->setVisible(!state.device.isNull());
    placeFloating();
  }

  const int page = state.pageIndex;
  for (int i = 0; i < 2; ++i) {
    if (RailDestination* destination = rail_->destination(i)) {
      destination->setGlyph(state.pageIcons[size_t(i)]);
    }
  }
  rail_->setSelected(page);
  // The index is checked because pageIcons is subscripted directly; a page of -1 would turn into a
  // huge size_t. For any other index the header keeps its last icon and title.
  if (page >= 0 && page < 2) {
    pageIcon_->setText(state.pageIcons[size_t(page)]);
    pageTitle_->setText(state.pageNames.value(page));
  }
  for (auto [box, on] :
       {std::pair{enableCtrl_, state.enableCtrl}, std::pair{safelyCtrl_, state.safelyCtrl}}) {
    // Lives for one pass of the loop, so each box is silent only while its own state is written.
    const QSignalBlocker blocker(box);
    box->setChecked(on);
    setEnabledKeepingFocus(box, !state.busy);
  }
  pages_->setCurrentIndex(page);

  // Both pages are rendered whichever is in front, so switching shows the current state at once.
  basicPage_->render(state);
  // Empty until setCurvePage is called, and calling an empty std::function throws.
  if (renderCurvePage_) renderCurvePage_(state);
  sendLog_->render(state);
  live_->render(state);
}

void MainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloating();
}

// Must run after anything that changes the view's size or moves the device card, as no layout does
// this work. It can be repeated freely, since every position is computed afresh.
void MainView::placeFloating() {
  fab_->resize(fab_->sizeHint());
  // The widget's edge lies kFabMargin - kShadowMargin inside the view's right and bottom edges:
  // with 16 and 6, for example, that would be 10 pixels, leaving a 6 pixel rim before the 16 pixel
  // inset.
  fab_->move(width() - fab_->width() - kFabMargin + ExtendedFab::kShadowMargin,
             height() - fab_->height() - kFabMargin + ExtendedFab::kShadowMargin);
  fab_->raise();
  // A hidden message is left where it is. It is raised after the button, so the message lies on
  // top where the two overlap.
  if (snackbar_->isVisible()) snackbar_->reposition();
  snackbar_->raise();
}

}  // namespace aerolux
