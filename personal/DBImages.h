#pragma once

#include "pictures/Picture.h"

#include <QColor>
#include <QFrame>
#include <QImage>

#include <exception>

class DbDataSource;
class DbFieldLink;

// A data-aware picture control: shows the blob field of a data source's current record as a
// bitmap, JPEG image or icon, recognised by its first bytes. A data change empties the picture and
// marks it for loading; the field is read and decoded when the view is next painted (or when
// Picture is asked for), so moving quickly over many rows decodes only the row that stays.
class TpDBImage : public QFrame {
    Q_OBJECT
public:
    enum class BorderStyle { None, Single };

    explicit TpDBImage(QWidget* parent = nullptr);
    ~TpDBImage() override;

    DbDataSource* DataSource() const;
    void setDataSource(DbDataSource* source);
    QString DataField() const;
    void setDataField(const QString& name);
    bool ReadOnly() const;
    void setReadOnly(bool on);

    bool AutoDisplay() const { return m_autoDisplay; }
    void setAutoDisplay(bool on);
    bool Stretch() const { return m_stretch; }
    void setStretch(bool on);
    bool Center() const { return m_center; }
    void setCenter(bool on);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    bool QuickDraw() const { return m_quickDraw; }
    void setQuickDraw(bool on) { m_quickDraw = on; }
    QColor Color() const { return m_color; }
    void setColor(const QColor& color);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void setTabStop(bool on);

    // The picture, loaded first when a data change left it pending (which may raise).
    const ::Picture& Picture();
    bool PictureReady() const { return m_pictureReady; }
    // A change of the picture from outside: marks the field modified when a picture was in place.
    void setPicture(const ::Picture& picture);

    // Decodes the field's content into the target, or into Picture when none is given (nothing
    // then when PictureReady is already set). Raises the decoder's error.
    void LoadFieldPicture(::Picture* target = nullptr);
    // Run at every data change.
    void ReloadFromField();
    // The write-back: a bitmap is stored as a Windows bitmap file, anything else clears the field.
    void StoreFieldPicture();
    // Runs the load a data change left pending; raises the decoder's error (once).
    void loadPendingPicture();

    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    // Field contents read and decoded so far (a benchmark counts them).
    int loadCount() const { return m_loadCount; }

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void assignLoaded(::Picture* target, const ::Picture& picture);
    void pictureChanged();
    void paintPicture(QPainter& painter, QRect client);
    void paintPlaceholder(QPainter& painter, QRect client);
    QImage scaledFor(QSize size);
    void reportOnce(std::exception_ptr error);

    DbFieldLink* m_link;
    ::Picture m_picture;
    bool m_pictureReady = false;
    bool m_loadPending = false;
    bool m_autoDisplay = true;
    bool m_stretch = false;
    bool m_center = true;
    bool m_quickDraw = true;
    BorderStyle m_borderStyle = BorderStyle::Single;
    QColor m_color;
    bool m_pressed = false;
    bool m_drawErrorReported = false;
    int m_loadCount = 0;
    // The picture scaled for the last drawn rectangle.
    ::Picture m_scaledOf;
    QImage m_scaled;
};
