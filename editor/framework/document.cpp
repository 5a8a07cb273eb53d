/*
 * Keeps a document and its views pointing at each other without either owning the other. A view
 * registers when it is constructed and unregisters when it is destroyed; a dying document clears
 * each view's pointer so that the view's later destruction does not touch it.
 */
#include "document.h"

#include <algorithm>

CDocument::~CDocument() {
    for (CView* view : ViewList)
        view->Doc = nullptr;
}

void CDocument::AddView(CView& view) {
    if (std::find(ViewList.begin(), ViewList.end(), &view) == ViewList.end())
        ViewList.push_back(&view);
}

void CDocument::RemoveView(CView& view) {
    ViewList.erase(std::remove(ViewList.begin(), ViewList.end(), &view), ViewList.end());
}

void CDocument::SetModifiedFlag(bool modified) {
    // Changed fires only when the flag flips, so repeated SetModifiedFlag(true) calls signal once.
    const bool changed = Modified != modified;
    Modified = modified;
    if (changed)
        emit Changed();
}

void CDocument::UpdateAllViews() {
    for (CView* view : ViewList)
        view->OnUpdate();
    emit Changed();
}

CView::CView(CDocument& document, QWidget* parent) : QWidget(parent), Doc(&document) {
    document.AddView(*this);
}

CView::~CView() {
    if (Doc != nullptr)
        Doc->RemoveView(*this);
}
