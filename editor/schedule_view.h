#pragma once

#include "framework/document.h"

class QTreeWidget;
class CScheduleDoc;

// The list of the schedule's events, one row per event in document order: enabled mark,
// next run, type, name, frequency and description. The list control is numbered 101.
class CScheduleView : public CView {
    Q_OBJECT
public:
    CScheduleView(CScheduleDoc& document, QWidget* parent = nullptr);
    void OnUpdate() override;
    QTreeWidget* List() const { return Rows; }

private:
    CScheduleDoc& Doc;
    QTreeWidget* Rows;
};
