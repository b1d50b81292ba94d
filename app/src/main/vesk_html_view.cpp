#include "app/vesk_html_view.h"

#include "app/client_app.h"
#include "app/portrait_decision.h"
#include "main/skin_images.h"
#include "uikit/bitmap_file.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace {

// The one picture of the built-in page, held by the document itself.
const QUrl kPictureName(QStringLiteral("vesk-portrait:picture"));
constexpr int kFetchTimeoutMs = 20000;

// Raw pointers to the panes that show the user's own portrait. A view takes itself out in its
// destructor, so the list holds live views.
std::vector<CVeskHtmlView*>& OwnViews() {
    static std::vector<CVeskHtmlView*> views;
    return views;
}

QString PortraitPageText() {
    QFile page(QStringLiteral(":/pages/portrait.html"));
    if (!page.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(page.readAll());
}

} // namespace

QNetworkAccessManager& PortraitNetwork() {
    // The manager belongs to the application object. The QPointer turns null when that object
    // deletes it, so a later call makes a new one instead of using a dead pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

CVeskHtmlView::CVeskHtmlView(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    setViewportMargins(0, 0, 0, 0);
    setStyleSheet(QStringLiteral("QTextBrowser { border: none; background: white; }"));
}

CVeskHtmlView::~CVeskHtmlView() {
    // Leaves the shared list first, so a later portrait change cannot reach a destroyed view.
    SetOwnPortrait(false);
    CancelReply();
}

void CVeskHtmlView::SetOwnPortrait(bool own) {
    auto& views = OwnViews();
    // Removing before adding keeps one entry per view, even when it is marked as own twice.
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    m_own = own;
    if (!own) return;
    views.push_back(this);
    // A new own portrait reaches every pane of it.
    static bool connected = false;
    // One connection serves all views, since the static slot walks the list itself; a second one
    // would reload each pane twice.
    if (!connected) {
        connected = true;
        QObject::connect(&theApp(), &CClientApp::OwnPortraitChanged, &theApp(),
                         &CVeskHtmlView::ShowOwnPortraitEverywhere);
    }
}

void CVeskHtmlView::ShowOwnPortraitEverywhere(const QString& localPath) {
    for (CVeskHtmlView* view : OwnViews()) {
        // Mode and path go in first, because NavigateResource reads the path at once.
        view->SetPageMode(kModeLocal);
        view->SetPicturePath(localPath);
        view->NavigateResource(kPortraitPageId);
    }
}

QString CVeskHtmlView::DefaultPortraitPath() {
    const QString dir = theApp().m_appDir;
    const QString name = QStringLiteral("SkinBmp/默认头像.bmp");
    return dir.isEmpty() ? ProgramPath(name) : dir + name;
}

void CVeskHtmlView::CancelReply() {
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    // Cleared and disconnected before abort, which emits finished while it runs; otherwise
    // OnReplyFinished would handle the cancelled fetch. deleteLater allows a call from within one
    // of the reply's own signals.
    m_reply = nullptr;
    reply->disconnect(this);
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
}

// True means a fetch has started and DownloadComplete follows later. A refused address clears the
// pane, emits DownloadComplete before returning and gives false.
bool CVeskHtmlView::Navigate2(const QString& address) {
    CancelReply();
    const QUrl url(address);
    if (!PortraitAddressAllowed(url)) {
        Clear();
        emit DownloadComplete();
        return false;
    }
    QNetworkAccessManager& net = PortraitNetwork();
    // Set for each fetch, so a changed proxy setting holds from the next one on.
    net.setProxy(PortraitProxyFor(theApp().m_setting));
    QNetworkRequest request(url);
    // A redirect is a link too: it is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kFetchTimeoutMs);
    m_body.clear();
    m_oversized = false;
    m_reply = net.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &CVeskHtmlView::OnReplyData);
    connect(m_reply, &QNetworkReply::finished, this, &CVeskHtmlView::OnReplyFinished);
    return true;
}

// Collects the reply piece by piece and cuts it off once the announced or the received size passes
// the limit. Without a length header the announced size reads as 0, and the received bytes decide.
void CVeskHtmlView::OnReplyData() {
    if (!m_reply) return;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const QByteArray chunk = m_reply->readAll();
    if (announced > kPortraitReplyLimit || m_body.size() + chunk.size() > kPortraitReplyLimit) {
        m_oversized = true;
        m_body.clear();
        QNetworkReply* reply = m_reply;
        // m_reply becomes null here, which is how OnReplyFinished sees that the fetch has already
        // been dealt with.
        m_reply = nullptr;
        reply->disconnect(this);
        if (!reply->isFinished()) reply->abort();
        reply->deleteLater();
        OnDownloadComplete(0, {}, true);
        return;
    }
    m_body += chunk;
}

void CVeskHtmlView::OnReplyFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply) return;
    // Takes in bytes that arrived without a readyRead of their own; this can still hit the size
    // limit.
    OnReplyData();
    if (!m_reply) return; // cut off as oversized
    m_reply = nullptr;
    // Without an HTTP answer, as after a timeout, the attribute is empty and the status becomes 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    const QByteArray body = std::exchange(m_body, {});
    OnDownloadComplete(status, body, false);
}

void CVeskHtmlView::OnDownloadComplete(int status, const QByteArray& body, bool oversized) {
    QImage picture;
    const PortraitOutcome outcome = DecidePortrait(status, body, oversized, &picture);
    if (outcome == PortraitOutcome::DefaultPortrait && m_pageMode == kModeRemote) {
        ShowFaceOrDefault();
        return;
    }
    if (outcome == PortraitOutcome::Picture)
        ShowPicture(picture);
    else
        Clear();
    emit DownloadComplete();
}

void CVeskHtmlView::ShowFaceOrDefault() {
    CancelReply();
    m_pageMode = kModeLocal;
    if (m_face >= 0) {
        // The faces of the numbers 0 to 9; another number shows face 0, as
        // the own face of the main window does.
        const QPixmap face = LargeFaceList().Picture(m_face <= 9 ? m_face : 0);
        if (!face.isNull()) {
            m_picturePath.clear();
            ShowPicture(face.toImage());
            emit DownloadComplete();
            return;
        }
    }
    m_picturePath = DefaultPortraitPath();
    NavigateResource(kPortraitPageId);
}

bool CVeskHtmlView::NavigateResource(int id) {
    CancelReply();
    // Another id returns false without a signal, though a running fetch has been cancelled by
    // then.
    if (id != kPortraitPageId) return false;
    const QImage picture = DecodePictureFile(m_picturePath);
    if (picture.isNull())
        Clear();
    else
        ShowPicture(picture);
    emit DownloadComplete();
    return true;
}

void CVeskHtmlView::ShowPicture(const QImage& picture) {
    // Kept at its original size, so each resize scales from the full picture and not from an
    // already scaled one.
    m_picture = picture;
    FixPortraitPage();
}

void CVeskHtmlView::Clear() {
    m_picture = QImage();
    document()->clear();
}

void CVeskHtmlView::FixPortraitPage() {
    if (m_picture.isNull()) return;
    // Falls back to the widget's size while the viewport has none. If both are empty nothing is
    // drawn, and resizeEvent tries again later.
    const QSize pane = viewport()->size().isEmpty() ? size() : viewport()->size();
    if (pane.isEmpty()) return;
    QString page = PortraitPageText();
    if (page.isEmpty()) return;
    // Every picture of the page shows this pane's picture at the pane's size.
    static const QRegularExpression img(QStringLiteral("<img[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    // For a pane of 100 by 80 each image tag becomes one with the internal picture name, width 100
    // and height 80.
    page.replace(img, QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                          .arg(kPictureName.toString())
                          .arg(pane.width())
                          .arg(pane.height()));
    // Registered before the HTML is set, so the document finds the picture itself; loadResource
    // would return nothing for it.
    document()->addResource(
        QTextDocument::ImageResource, kPictureName,
        m_picture.scaled(pane, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    setHtml(page);
    verticalScrollBar()->setValue(0);
}

QVariant CVeskHtmlView::loadResource(int, const QUrl&) {
    // The pane's only picture is held by its document; nothing a page names
    // (a file, a resource, an address) is ever loaded.
    return {};
}

void CVeskHtmlView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // The page carries fixed pixel sizes, so it has to be built again for the new pane.
    FixPortraitPage();
}

void CVeskHtmlView::mousePressEvent(QMouseEvent* event) {
    // Right clicks end here and do not reach the text browser's own handling.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTextBrowser::mousePressEvent(event);
}

void CVeskHtmlView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTextBrowser::mouseDoubleClickEvent(event);
}

void CVeskHtmlView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}
