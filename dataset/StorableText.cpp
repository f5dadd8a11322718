/*
 * Composes text to NFC, then keeps each character that is neither a control nor a format character
 * and that Cp1251::canHold accepts, stopping once maxLength are kept.
 */
#include "dataset/StorableText.h"

#include "dataset/Cp1251.h"

namespace StorableText {

bool isKept(QChar c) {
    const QChar::Category category = c.category();
    return category != QChar::Other_Control && category != QChar::Other_Format && Cp1251::canHold(c);
}

QString storable(const QString& text, int maxLength) {
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_C)) {
        if (maxLength >= 0 && out.size() >= maxLength)
            break;
        if (isKept(c))
            out += c;
    }
    return out;
}

} // namespace StorableText
