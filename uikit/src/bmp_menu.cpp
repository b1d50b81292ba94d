/*
 * Shows popup menus with a picture strip down the left side and passes the chosen item's id to an
 * owner widget. TrackPopupMenu picks a place and blocks in exec, then Deliver queues the command
 * on the owner. A submenu is a child widget of the menu that opens it, and walking up those
 * parents finds the root, whose owner and handler serve the whole chain. The placement and
 * mnemonic functions work on plain values and touch no widget.
 */
#include "uikit/bmp_menu.h"

#include "uikit/bitmap_file.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace uikit {

namespace {

// Containment is strict, so a menu touching a screen edge does not fit. With screen columns 0 to
// 1919, a menu 100 wide fits at x 1819 but not at 1820, where its last column is 1919.
bool Fits(const QRect& screen, QPoint at, QSize size) {
    return screen.contains(QRect(at, size), true);
}

} // namespace

QPoint PlaceTopLevelMenu(QPoint p, QSize s, const QRect& screen) {
    const QPoint candidates[] = {p, QPoint(p.x() - s.width(), p.y()),
                                 QPoint(p.x(), p.y() - s.height()),
                                 QPoint(p.x() - s.width(), p.y() - s.height())};
    for (QPoint c : candidates) {
        if (Fits(screen, c, s)) return c;
    }
    return p;
}

std::optional<QPoint> PlaceSubmenu(const QRect& item, QSize s, const QRect& screen) {
    const int right = item.left() + item.width();
    const int bottom = item.top() + item.height();
    const QPoint candidates[] = {QPoint(right, item.top()), QPoint(right, bottom - s.height()),
                                 QPoint(item.left() - s.width(), item.top()),
                                 QPoint(item.left() - s.width(), bottom - s.height())};
    for (QPoint c : candidates) {
        if (Fits(screen, c, s)) return c;
    }
    return std::nullopt;
}

QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) continue;
        // A doubled & is a literal ampersand and both are skipped: "A&&B&Save" gives s.
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return QChar();
}

MnemonicMatch MatchMnemonic(const QStringList& texts, QChar key, int hot) {
    MnemonicMatch m;
    const QChar k = key.toLower();
    int first = -1;
    int afterHot = -1;
    for (int i = 0; i < texts.size(); ++i) {
        if (k.isNull() || MnemonicOf(texts[i]) != k) continue;
        ++m.count;
        if (first < 0) first = i;
        if (hot >= 0 && i > hot && afterHot < 0) afterHot = i;
    }
    // Repeated presses walk round the items sharing a letter: with matches at 1 and 4, hot 1 gives
    // 4 and hot 4 wraps to 1. Without a match the index is -1.
    m.index = m.count > 1 && afterHot >= 0 ? afterHot : first;
    return m;
}

} // namespace uikit

CBmpMenu::CBmpMenu(QWidget* parent, const QImage& strip) : QMenu(parent), m_strip(strip) {
    setContentsMargins(uikit::kMenuStripWidth, 0, 0, 0);
    // Before the menu takes its size, whatever items it holds by then.
    connect(this, &QMenu::aboutToShow, this, &CBmpMenu::ReserveStripName);
}

CBmpMenu::~CBmpMenu() = default;

// Call this before AddSubmenu, which gives the submenu a copy of the strip as it is then.
void CBmpMenu::LoadStripBitmap() {
    m_strip = LoadBitmapFile(QStringLiteral("SkinBmp\\menu_bk_pic.bmp"));
}

QAction* CBmpMenu::AddItem(int id, const QString& text, bool enabled, bool checked) {
    QAction* action = addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return action;
}

CBmpMenu* CBmpMenu::AddSubmenu(const QString& text) {
    auto* sub = new CBmpMenu(this, m_strip);
    sub->setTitle(text);
    sub->m_menuChar = m_menuChar;
    addMenu(sub);
    return sub;
}

CBmpMenu* CBmpMenu::Root() {
    CBmpMenu* root = this;
    while (auto* up = qobject_cast<CBmpMenu*>(root->parentWidget()))
        root = up;
    return root;
}

void CBmpMenu::CloseChain() {
    std::vector<CBmpMenu*> chain;
    for (CBmpMenu* m = this; m; m = qobject_cast<CBmpMenu*>(m->parentWidget()))
        chain.push_back(m);
    for (CBmpMenu* m : chain)
        m->hide();
}

void CBmpMenu::Deliver(int id) {
    CBmpMenu* root = Root();
    const QPointer<QWidget> owner = root->m_owner;
    const CommandHandler handler = root->m_command;
    if (!owner || !handler) return;
    // Like a posted command: the owner sees it after the menu call returned,
    // whether or not the menu still exists then.
    QMetaObject::invokeMethod(
        owner.data(),
        [owner, handler, id] {
            if (owner) handler(id);
        },
        Qt::QueuedConnection);
}

// Returns true even when the menu is dismissed without a choice; only a null owner gives false.
// The point (0, 0) means the pointer's position.
bool CBmpMenu::TrackPopupMenu(unsigned, int x, int y, QWidget* owner, const QRect*) {
    if (!owner) return false;
    m_owner = owner;
    QPoint at = (x == 0 && y == 0) ? QCursor::pos() : QPoint(x, y);
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    ReserveStripName(); // placed with the size it shows in
    if (screen) at = uikit::PlaceTopLevelMenu(at, sizeHint(), screen->geometry());
    QAction* chosen = exec(at);
    if (chosen && chosen->data().isValid()) Deliver(chosen->data().toInt());
    return true;
}

void CBmpMenu::ReserveStripName() {
    const auto relayout = [this](int top) {
        setContentsMargins(uikit::kMenuStripWidth, top, 0, 0);
        // The menu lays its items out again only on a change of its looks.
        QEvent changed(QEvent::FontChange);
        QCoreApplication::sendEvent(this, &changed);
    };
    // The margin of an earlier call is cleared first, or it would count as natural height and stay
    // too large once items were added. If the items take 60 rows and the name needs 100, the top
    // margin becomes 40.
    relayout(0);
    const int natural = QMenu::sizeHint().height();
    if (natural < uikit::kMenuStripNameRows) relayout(uikit::kMenuStripNameRows - natural);
}

void CBmpMenu::showEvent(QShowEvent* event) {
    QMenu::showEvent(event);
    auto* parentMenu = qobject_cast<CBmpMenu*>(parentWidget());
    if (!parentMenu || !parentMenu->activeAction()) return;
    const QRect item = parentMenu->actionGeometry(parentMenu->activeAction());
    QRect global(parentMenu->mapToGlobal(item.topLeft()), item.size());
    // The item's rectangle starts right of the strip margin. setLeft widens it and leaves the
    // right edge in place, so a submenu opening to the left clears the strip too.
    global.setLeft(global.left() - uikit::kMenuStripWidth);
    const QScreen* screen = parentMenu->screen();
    if (!screen) return;
    if (std::optional<QPoint> at = uikit::PlaceSubmenu(global, sizeHint(), screen->geometry()))
        move(*at);
}

void CBmpMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    QPainter p(this);
    const int h = height();
    const QRect strip(0, 0, uikit::kMenuStripWidth, h);
    p.fillRect(strip, palette().light());
    if (m_strip.isNull()) return;
    // The strip is aligned to the picture's bottom.
    const int bh = m_strip.height();
    // In a menu 200 high, a picture of 300 rows shows rows 100 to 299, and one of 150 rows starts
    // at y 50 with the plain fill above it.
    if (bh >= h)
        p.drawImage(QPoint(0, 0), m_strip, QRect(0, bh - h, uikit::kMenuStripWidth, h));
    else
        p.drawImage(QPoint(0, h - bh), m_strip, QRect(0, 0, uikit::kMenuStripWidth, bh));
}

void CBmpMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        CloseChain();
        return;
    }
    const QString text = event->text();
    if (text.size() != 1 || !text.at(0).isLetterOrNumber()) {
        QMenu::keyPressEvent(event);
        return;
    }
    QStringList texts;
    QList<QAction*> items;
    for (QAction* a : actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        items << a;
        // A disabled item keeps its slot with an empty text, so it never matches and an index into
        // texts is also valid for items.
        texts << (a->isEnabled() ? a->text() : QString());
    }
    const uikit::MnemonicMatch m =
        uikit::MatchMnemonic(texts, text.at(0), int(items.indexOf(activeAction())));
    if (m.count == 0) {
        // The high word of the answer decides: 1 closes the chain, 2 delivers the low word as a
        // command and closes, anything else leaves the menu open. 0x00020065 delivers id 101.
        const unsigned answer = m_menuChar ? m_menuChar(text.at(0)) : 0;
        if ((answer >> 16) == 1) CloseChain();
        if ((answer >> 16) == 2) {
            Root()->Deliver(int(answer & 0xFFFF));
            CloseChain();
        }
        return;
    }
    setActiveAction(items[m.index]);
    // A single match is chosen at once through QMenu's Return handling, which works on the active
    // action, so that must be set first. Several matches only move the highlight.
    if (m.count == 1) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QMenu::keyPressEvent(&enter);
    }
}
