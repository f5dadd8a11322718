/*
 * Creates and tears down the district directory's parts. The main window comes first, then the
 * data module, whose ready callback publishes it through the global DataModule2 and binds the
 * window's data source to its dataset. The grid's exchange comes last, because it needs both.
 */
#include "district/DistrictProgram.h"

#include "data/DataModule2.h"
#include "dataset/DbDataSource.h"
#include "district/GlFrame.h"
#include "exchangeui/DirectoryExchange.h"

DistrictParts::DistrictParts() = default;

DistrictParts::~DistrictParts() {
    destroyAll();
}

void DistrictParts::createAll() {
    m_main = std::make_unique<TGlFrame>();
    GlFrame = m_main.get();
    // The callback may have set the global before the constructor threw, so the catch clears it
    // before rethrowing.
    try {
        m_dataModule = std::make_unique<TDataModule2>(DirectoryVariant::District, [this](TDataModule2& dm) {
            DataModule2 = &dm;
            m_main->DataSource1->setDataSet(dm.pFIBDataSet1);
        });
    } catch (...) {
        DataModule2 = nullptr; // it never came to exist
        throw;
    }
    m_exchange = std::make_unique<DirectoryExchange>(m_main.get(), m_main->DBGridEh1, *m_dataModule,
                                                     DirectoryVariant::District);
}

QWidget* DistrictParts::mainWindow() const {
    return m_main.get();
}

// Parts are released in reverse order of creation, because the exchange refers to the window and
// the data module. The global is cleared before the module goes.
void DistrictParts::destroyAll() {
    m_exchange.reset();
    DataModule2 = nullptr;
    m_dataModule.reset();
    m_main.reset();
}
