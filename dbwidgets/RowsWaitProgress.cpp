#include "dbwidgets/RowsWaitProgress.h"

#include <chrono>

namespace {

// Rows are taken ten times a second; a shorter slice only notices the end a little sooner.
constexpr std::chrono::milliseconds kSlice(50);

} // namespace

RowsWaitProgress::RowsWaitProgress(QWidget* window)
    : m_progress(
          window, QStringLiteral("Чтение записей"),
          QStringLiteral("Записи читаются из базы данных. Отмена прервёт ожидание, чтение продолжится."), 0) {
}

bool RowsWaitProgress::goOn(int rowsHeld) {
    return m_progress.wait(rowsHeld, kSlice);
}

void RowsWaitProgress::explain(const QString& text) {
    m_progress.setLabel(text);
}

void RowsWaitProgress::install(DbDataSet& dataSet, QWidget* widget) {
    dataSet.setRowsWait([window = QPointer<QWidget>(widget)]() -> std::unique_ptr<DbDataSet::RowsWaiting> {
        return std::make_unique<RowsWaitProgress>(window.data());
    });
}
