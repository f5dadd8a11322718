/*
 * Implements the data-aware picture control around a DbFieldLink. The link's data-change callback
 * empties the picture and, with AutoDisplay on, marks a load pending; the next paint or Picture()
 * call then runs LoadFieldPicture, which decodes the blob. User edits go through setPicture, which
 * marks the field modified, and the link's update callback writes the picture back through
 * StoreFieldPicture. Errors raised while painting are reported once per picture through a queued
 * error box, and input actions run through runHandler.
 */
#include "personal/DBImages.h"

#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"
#include "dataset/DbField.h"
#include "dbwidgets/Application.h"
#include "dbwidgets/DbFieldLink.h"
#include "dbwidgets/RunHandler.h"
#include "pictures/PictureDecoders.h"
#include "pictures/PictureGeometry.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <functional>

TpDBImage::TpDBImage(QWidget* parent)
    : QFrame(parent)
    , m_link(new DbFieldLink(this))
    , m_color(palette().color(QPalette::Base)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setBorderStyle(BorderStyle::Single);
    resize(105, 105);
    // Both callbacks capture this; the destructor clears them so the link cannot call back into a
    // control whose destruction has begun.
    m_link->onDataChange = [this] { ReloadFromField(); };
    m_link->onUpdateData = [this] { StoreFieldPicture(); };
}

TpDBImage::~TpDBImage() {
    m_link->onDataChange = nullptr;
    m_link->onUpdateData = nullptr;
}

DbDataSource* TpDBImage::DataSource() const {
    return m_link->dataSource();
}
void TpDBImage::setDataSource(DbDataSource* source) {
    m_link->setDataSource(source);
}
QString TpDBImage::DataField() const {
    return m_link->fieldName();
}
void TpDBImage::setDataField(const QString& name) {
    m_link->setFieldName(name);
}
bool TpDBImage::ReadOnly() const {
    return m_link->readOnly();
}
void TpDBImage::setReadOnly(bool on) {
    m_link->setReadOnly(on);
}

void TpDBImage::setAutoDisplay(bool on) {
    // Turning AutoDisplay on reloads, so the current record's picture is marked for loading;
    // turning it off leaves the shown picture as it is.
    if (m_autoDisplay == on)
        return;
    m_autoDisplay = on;
    if (on)
        ReloadFromField();
}

void TpDBImage::setStretch(bool on) {
    m_stretch = on;
    update();
}

void TpDBImage::setCenter(bool on) {
    m_center = on;
    update();
}

void TpDBImage::setBorderStyle(BorderStyle style) {
    // Example: Single gives a sunken 2-pixel panel frame, so the contents rectangle shrinks by 2
    // pixels on each side.
    m_borderStyle = style;
    // single: the sunken two-pixel client edge of a 3-D control
    if (style == BorderStyle::Single) {
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        setLineWidth(2);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
    update();
}

void TpDBImage::setColor(const QColor& color) {
    m_color = color;
    update();
}

void TpDBImage::setTabStop(bool on) {
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

// A pending load runs first, so callers see the decoded field content and receive any decoder
// error.
const ::Picture& TpDBImage::Picture() {
    loadPendingPicture();
    return m_picture;
}

void TpDBImage::setPicture(const ::Picture& picture) {
    // Cleared first, so a later paint cannot replace the picture just set with the field's
    // content.
    m_loadPending = false;
    m_picture = picture;
    pictureChanged();
}

void TpDBImage::pictureChanged() {
    // After a reload PictureReady is false, so the first picture put in place is not counted as an
    // edit; only a change over an existing picture marks the field modified.
    if (m_pictureReady)
        m_link->setModified();
    m_pictureReady = true;
    m_drawErrorReported = false;
    update();
}

// Loading is no change of the user's: it never marks the field modified.
void TpDBImage::assignLoaded(::Picture* target, const ::Picture& picture) {
    // With a target, only the caller's picture receives the result and the control's own state
    // stays untouched.
    if (target) {
        *target = picture;
        return;
    }
    m_picture = picture;
    m_pictureReady = true;
    m_drawErrorReported = false;
    update();
}

void TpDBImage::LoadFieldPicture(::Picture* target) {
    DbField* field = m_link->field();
    if (!field)
        return;
    // Without a target, a picture already in place is kept; ReloadFromField clears PictureReady to
    // let the next load through.
    if (!target && m_pictureReady)
        return;
    // Only blob fields are decoded; a field of any other type leaves the destination unchanged.
    if (field->type() != FieldType::Blob)
        return;
    // Counted before decoding, so a load that then fails or finds unrecognised content is still
    // counted.
    ++m_loadCount;
    const QByteArray content = field->asBytes();
    const PictureKind kind = pictureKindOf(content);
    if (kind == PictureKind::None)
        return; // unrecognised content leaves the destination as it was
    // the destination holds an empty bitmap while a bitmap decodes, and keeps it when that fails
    if (kind == PictureKind::Bitmap && !content.isEmpty())
        assignLoaded(target, ::Picture::bitmap(QImage()));
    // A decoder error propagates from here to the caller: paintEvent's reportOnce, runHandler for
    // key and mouse actions, or whoever asked Picture().
    assignLoaded(target, decodePicture(content, kind));
}

// Returns to the unloaded state, so painting shows the placeholder until the pending load runs;
// with AutoDisplay off no load is pending, and the placeholder stays until Enter or a double click
// loads the field.
void TpDBImage::ReloadFromField() {
    m_picture = {};
    m_pictureReady = false;
    m_drawErrorReported = false;
    m_loadPending = m_autoDisplay;
    update();
}

void TpDBImage::loadPendingPicture() {
    if (!m_loadPending)
        return;
    // Cleared before loading, so a load that throws is not retried at every paint; whatever state
    // the failed load left is what stays shown.
    m_loadPending = false;
    LoadFieldPicture();
}

void TpDBImage::StoreFieldPicture() {
    DbField* field = m_link->field();
    if (!field)
        return;
    // Saved through an in-memory QBuffer in BMP format, so the field receives the bytes of a
    // complete bitmap file.
    if (m_picture.kind() == PictureKind::Bitmap && !m_picture.isEmpty()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        m_picture.image().save(&buffer, "BMP");
        field->setBytes(bytes);
    } else {
        field->clear();
    }
}

void TpDBImage::CopyToClipboard() {
    // Picture() runs any pending load first; an empty picture is not copied.
    if (Picture().hasGraphic() && !m_picture.isEmpty())
        QGuiApplication::clipboard()->setImage(m_picture.image());
}

void TpDBImage::CutToClipboard() {
    // The cut goes ahead only when the link's edit() returns true, and the copy happens before the
    // picture is emptied.
    if (Picture().hasGraphic() && m_link->edit()) {
        CopyToClipboard();
        setPicture({});
    }
}

void TpDBImage::PasteFromClipboard() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // Clipboard content that is not an image is ignored without asking the link to start editing.
    if (!mime || !mime->hasImage())
        return;
    if (m_link->edit()) {
        // When the field holds a picture, running the pending load first sets PictureReady, so
        // setPicture below marks the field modified; pasted over an unloaded picture it would not.
        loadPendingPicture();
        setPicture(::Picture::bitmap(qvariant_cast<QImage>(mime->imageData())));
    }
}

void TpDBImage::reportOnce(std::exception_ptr error) {
    // One report per picture: pictureChanged, assignLoaded and ReloadFromField clear the flag
    // again.
    if (m_drawErrorReported)
        return;
    m_drawErrorReported = true;
    // Not from inside painting: the box shows once the paint is over.
    QMetaObject::invokeMethod(
        this, [error] { Application::showEscapedError(error); }, Qt::QueuedConnection);
}

void TpDBImage::paintEvent(QPaintEvent* event) {
    // The base frame is painted first; everything after it is clipped to the area inside the
    // frame.
    QFrame::paintEvent(event);
    try {
        // A load error is reported, and painting continues with whatever state the load left.
        loadPendingPicture();
    } catch (...) {
        reportOnce(std::current_exception());
    }
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.setClipRect(client);
    // Translated so the paint helpers work from 0,0 at the top-left of the content area.
    painter.translate(client.topLeft());
    const QRect area(QPoint(0, 0), client.size());
    if (m_pictureReady)
        paintPicture(painter, area);
    else
        paintPlaceholder(painter, area);
    // Focus shows as a one-pixel rectangle just inside the content edge; the focus events repaint
    // to draw or remove it.
    if (hasFocus()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}

QImage TpDBImage::scaledFor(QSize size) {
    // The cached scaled image is rebuilt only when the picture or the target size changes;
    // repainting the same picture into the same 130 x 130 target reuses it.
    if (!m_scaledOf.sameGraphic(m_picture) || m_scaled.size() != size) {
        // Cleared before the work, so if reading or scaling throws, the cache counts as stale
        // instead of pairing the old image with a new picture.
        m_scaledOf = {};
        const QImage source = m_picture.imageCovering(size);
        // Scaled only when the source does not already have exactly the requested size.
        m_scaled = source.size() == size
                       ? source
                       : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledOf = m_picture;
    }
    return m_scaled;
}

void TpDBImage::paintPicture(QPainter& painter, QRect client) {
    const QSize cs = client.size();
    try {
        if (m_picture.isEmpty()) {
            painter.fillRect(client, m_color);
            return;
        }
        const QSize natural = m_picture.size();
        if (m_stretch) {
            // stretchPlacement splits the area into the picture rectangle and two bands; both
            // bands are filled with the background colour.
            const StretchPlacement s = stretchPlacement(cs, natural);
            painter.fillRect(s.band1.rect(), m_color);
            painter.fillRect(s.band2.rect(), m_color);
            const QRect target = s.picture.rect();
            // A zero-size target is skipped, so no scaling to an empty size is attempted.
            if (target.isEmpty())
                return;
            if (m_picture.kind() == PictureKind::Icon)
                painter.fillRect(target, m_color); // the icon's transparent parts show the colour
            painter.drawImage(target.topLeft(), scaledFor(target.size()));
        } else {
            painter.fillRect(client, m_color);
            // Without Stretch the image keeps its natural size, and naturalOrigin places it
            // centred or at the top-left according to Center.
            painter.drawImage(naturalOrigin(cs, natural, m_center), m_picture.image());
        }
    } catch (...) {
        // A drawing error leaves a plain filled area and a single report, instead of a half-drawn
        // picture.
        painter.fillRect(client, m_color);
        reportOnce(std::current_exception());
    }
}

void TpDBImage::paintPlaceholder(QPainter& painter, QRect client) {
    painter.fillRect(client, m_color);
    const DbField* field = m_link->field();
    // Names the field in parentheses, or the control's object name when no field is linked; for
    // example a field FOTO gives "(FOTO)", centred in the area.
    const QString text = QLatin1Char('(') + (field ? field->fieldName() : objectName()) + QLatin1Char(')');
    const QFontMetrics metrics(font());
    const int x = (client.width() - metrics.horizontalAdvance(text)) / 2;
    const int y = (client.height() - metrics.height()) / 2;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(x, y + metrics.ascent(), text);
}

void TpDBImage::mousePressEvent(QMouseEvent* event) {
    // Remembers a left press so the release can tell whether a click began on this control.
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void TpDBImage::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press here and a left release inside the control; releasing outside
    // cancels it.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    // Emitted after the base handler has run and the press flag is cleared.
    if (click)
        emit clicked();
}

// Input handlers run their actions as handlers: an error shows in the standard error box and never
// unwinds through Qt's event delivery.
void TpDBImage::mouseDoubleClickEvent(QMouseEvent* event) {
    // LoadFieldPicture does nothing while a picture is already shown, so a double click only loads
    // a picture that is still unloaded.
    runHandler([this] { LoadFieldPicture(); });
    QFrame::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void TpDBImage::keyPressEvent(QKeyEvent* event) {
    // Only Ctrl, Shift and Alt are compared, so other modifiers such as the keypad flag do not
    // stop a match; each shortcut needs exactly its own modifier.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int key = event->key();
    std::function<void()> action;
    if ((mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_Insert)))
        action = [this] { CopyToClipboard(); };
    else if ((mods == Qt::ControlModifier && key == Qt::Key_X) ||
             (mods == Qt::ShiftModifier && key == Qt::Key_Delete))
        action = [this] { CutToClipboard(); };
    else if ((mods == Qt::ControlModifier && key == Qt::Key_V) ||
             (mods == Qt::ShiftModifier && key == Qt::Key_Insert))
        action = [this] { PasteFromClipboard(); };
    else if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter))
        action = [this] { LoadFieldPicture(); };
    else if (mods == Qt::NoModifier && key == Qt::Key_Escape)
        action = [this] { m_link->reset(); };
    if (!action) {
        QFrame::keyPressEvent(event);
        return;
    }
    // Accepted before running, so the key does not propagate even when the action raises.
    event->accept();
    runHandler(action);
}

void TpDBImage::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    // Repainted to draw the focus rectangle.
    update();
}

void TpDBImage::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    // Leaving the control while editing posts the record; if that fails, the focus returns here
    // and the error is rethrown so runHandler shows it.
    if (m_link->isEditing()) {
        runHandler([this] {
            try {
                m_link->updateRecord();
            } catch (...) {
                setFocus();
                throw;
            }
        });
    }
    update();
}
