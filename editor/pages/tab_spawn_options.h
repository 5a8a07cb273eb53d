#pragma once

#include "framework/property_sheet.h"

#include <string>

class QListWidget;

// The options sheet's page of the two pick lists the event sheet offers: the programs for
// program events and the texts for message events, at most 20 each. The lists are read when
// the page is first shown and stored only by Save, so a sheet closed without showing the
// page, or cancelled, leaves both lists as they were.
class CTabSpawnOptions : public CPropertyPage {
public:
    static constexpr int kMaxEntries = 20;

    CTabSpawnOptions();

    // Stores both lists, the programs first, each emptied and written again in list order;
    // true when every write succeeded (and at once when the page was never shown).
    bool Save();

protected:
    void OnInitDialog() override;

private:
    QListWidget* Programs() const;
    QListWidget* Messages() const;
    void FollowCounts();
    void AddProgram();
    void EditProgram();
    void DeleteProgram();
    void AddMessage();
    void EditMessage();
    void DeleteMessage();
    bool SavePrograms();
    bool SaveMessages();

    std::string ProgramSeparator; // between the parts of a listed program
};
