/*
 * Creates the personal directory's parts in a fixed order and tears them down in reverse: main
 * window, data module, the grid exchange built over both, then the photo window. Each global
 * pointer is set as its object appears and cleared before it goes.
 */
#include "personal/PersonalProgram.h"

#include "data/DataModule2.h"
#include "dataset/DbDataSource.h"
#include "exchangeui/DirectoryExchange.h"
#include "personal/Form3.h"
#include "personal/GlFrameFull.h"

PersonalParts::PersonalParts() = default;

PersonalParts::~PersonalParts() {
    destroyAll();
}

void PersonalParts::createAll() {
    m_main = std::make_unique<TGlFrameFull>();
    GlFrameFull = m_main.get();
    try {
        // DataModule2 is set from inside this callback, so a constructor that throws afterwards
        // would leave it pointing at a module that never came to exist; the catch below clears it.
        m_dataModule = std::make_unique<TDataModule2>(DirectoryVariant::Personal, [this](TDataModule2& dm) {
            DataModule2 = &dm;
            m_main->DataSource1->setDataSet(dm.pFIBDataSet1);
        });
    } catch (...) {
        DataModule2 = nullptr; // it never came to exist
        throw;
    }
    m_exchange = std::make_unique<DirectoryExchange>(m_main.get(), m_main->DBGridEh1, *m_dataModule,
                                                     DirectoryVariant::Personal);
    m_photo = std::make_unique<TForm3>();
    Form3 = m_photo.get();
}

QWidget* PersonalParts::mainWindow() const {
    return m_main.get();
}

void PersonalParts::destroyAll() {
    Form3 = nullptr;
    m_photo.reset();
    m_exchange.reset();
    DataModule2 = nullptr;
    m_dataModule.reset();
    m_main.reset();
}
