/*
 * Keeps the model's view of each app's shared documents: top-level listings, folder contents,
 * ticks and total sizes. A load marks its key as being read, spawns a coroutine that asks the
 * device session, and ends the mark once the answer is stored or dropped. Listings are kept by
 * bundle ID, while folders and ticks use `folderKey`; both kinds of key share the loading marks. A
 * fresh top-level listing discards the app's folder contents and reads its expanded folders again.
 * State is changed by copying a member, editing the copy and handing it to the setter.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include "DeviceCore/models/PlistReading.h"

namespace Sorrelby {

using DeviceCore::DeviceSession;
using DeviceCore::Result;

namespace {

constexpr const char* documentSizesPrefix = "documents.sizes.";
constexpr const char* documentsFolder = "/Documents";

// An app that does not say whether it shares files counts as not sharing.
bool sharesFiles(const AppRow& row)
{
    return row.app().supportsFileSharing.value_or(false);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // `compare` clamps the length, so a text shorter than the prefix is simply unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// The "|" ends the bundle ID: the prefix "com.a|" matches "com.a|/Documents/x" but not
// "com.ab|/Documents/x".
std::string AppModel::folderKey(const std::string& bundleID, const std::string& path)
{
    return bundleID + "|" + path;
}

void AppModel::showDocuments(const AppRow& row)
{
    if (!sharesFiles(row))
        return;
    setDocumentsRow(row);
    // A listing already stored is shown as it is; `reloadDocuments` is the way to force a new
    // read.
    if (!m_documents.count(row.bundleID()))
        loadDocuments(row);
}

// Allows one read per key at a time. After true, `m_documentReads[key]` holds the number of this
// read, which the caller must pass on to `endDocumentRead`.
bool AppModel::beginDocumentRead(const std::string& key)
{
    if (m_documentsLoading.count(key))
        return false;
    m_documentReads[key] = ++m_documentReadCount;
    std::set<std::string> loading = m_documentsLoading;
    loading.insert(key);
    setDocumentsLoading(std::move(loading));
    return true;
}

// The number tells reads of the same key apart: if read 4 was abandoned and read 7 now holds the
// key, the end of read 4 leaves the mark of 7 alone.
bool AppModel::endDocumentRead(const std::string& key, std::uint64_t read)
{
    const auto found = m_documentReads.find(key);
    // A read of a device left behind, whose mark went with it; a newer read may hold the key now.
    if (found == m_documentReads.end() || found->second != read)
        return false;
    m_documentReads.erase(found);
    std::set<std::string> loading = m_documentsLoading;
    loading.erase(key);
    setDocumentsLoading(std::move(loading));
    return true;
}

void AppModel::loadDocuments(const AppRow& row)
{
    if (!m_session || !sharesFiles(row))
        return;
    const std::string bundleID = row.bundleID();
    if (!beginDocumentRead(bundleID))
        return;
    // An earlier error goes only once a new read has really begun, so a refused call leaves it
    // showing.
    if (m_documentsError.count(bundleID)) {
        std::map<std::string, std::string> errors = m_documentsError;
        errors.erase(bundleID);
        setDocumentsError(std::move(errors));
    }
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, row, read = m_documentReads[bundleID]](TaskHandle) {
        return readDocuments(self, session, row, read);
    });
}

QCoro::Task<> AppModel::readDocuments(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session, AppRow row,
                                      std::uint64_t read)
{
    if (!model)
        co_return;
    const std::string bundleID = row.bundleID();
    auto list = [session, bundleID](auto done) { session->documentEntries(bundleID, documentsFolder, std::move(done)); };
    Result<std::vector<DocumentEntry>> listed = co_await awaitCompletion<std::vector<DocumentEntry>>(list);
    if (!model)
        co_return;
    // An answer from a device the model has left: nothing of it is shown or stored.
    if (model->m_session != session) {
        model->endDocumentRead(bundleID, read);
        co_return;
    }
    // A failed read stores its error but leaves any listing, sizes and ticks from before
    // untouched.
    if (!listed.ok()) {
        std::map<std::string, std::string> errors = model->m_documentsError;
        errors[bundleID] = listed.error().guidance();
        model->setDocumentsError(std::move(errors));
        model->endDocumentRead(bundleID, read);
        co_return;
    }
    const std::vector<DocumentEntry> entries = *listed;

    DocumentEntries documents = model->m_documents;
    documents[bundleID] = entries;
    model->setDocuments(std::move(documents));

    std::int64_t total = 0;
    // A negative size counts as zero, so it cannot lower the total.
    for (const DocumentEntry& entry : entries)
        total = DeviceCore::PlistReading::addSizes(total, std::max<std::int64_t>(entry.bytes, 0));
    std::map<std::string, std::int64_t> sizes = model->m_documentSizes;
    sizes[bundleID] = total;
    model->setDocumentSizes(std::move(sizes));
    model->saveDocumentSizes();

    // With an empty path the key is just "com.a|", the start of the keys of all this app's
    // folders.
    const std::string prefix = folderKey(bundleID, "");
    DocumentEntries children = model->m_documentChildren;
    std::erase_if(children, [&](const auto& child) { return startsWith(child.first, prefix); });
    model->setDocumentChildren(std::move(children));

    // Only this app's ticks of its new top-level entries stay.
    std::set<std::string> ticked;
    for (const DocumentEntry& entry : entries) {
        const std::string key = folderKey(bundleID, entry.path);
        if (model->m_selectedDocuments.count(key))
            ticked.insert(key);
    }
    model->setSelectedDocuments(std::move(ticked));

    // The loop runs over a copy, so a change to the member while folders are being loaded cannot
    // upset it. Cutting the prefix off "com.a|/Documents/x" gives back the path "/Documents/x".
    const std::set<std::string> expanded = model->m_expandedDocumentFolders;
    for (const std::string& key : expanded)
        if (startsWith(key, prefix))
            model->loadFolder(row, key.substr(prefix.size()));

    // Ended only after the folder reads have set their own marks, so no gap without a mark opens
    // between the two stages.
    model->endDocumentRead(bundleID, read);
}

// Does nothing while the same folder is being read. Unlike `loadDocuments`, it leaves the app's
// stored error alone.
void AppModel::loadFolder(const AppRow& row, const std::string& path)
{
    const std::string key = folderKey(row.bundleID(), path);
    if (!m_session || !beginDocumentRead(key))
        return;
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, row, path, read = m_documentReads[key]](TaskHandle) {
        return readFolder(self, session, row, path, read);
    });
}

QCoro::Task<> AppModel::readFolder(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session, AppRow row,
                                   std::string path, std::uint64_t read)
{
    if (!model)
        co_return;
    const std::string bundleID = row.bundleID();
    const std::string key = folderKey(bundleID, path);
    auto list = [session, bundleID, path](auto done) { session->documentEntries(bundleID, path, std::move(done)); };
    Result<std::vector<DocumentEntry>> listed = co_await awaitCompletion<std::vector<DocumentEntry>>(list);
    if (!model)
        co_return;
    // A failed folder read is dropped, as is an answer from a device the model has left.
    if (listed.ok() && model->m_session == session) {
        DocumentEntries children = model->m_documentChildren;
        children[key] = *listed;
        model->setDocumentChildren(std::move(children));
    }
    // Reached after success and failure alike; a mark left behind would block each later read of
    // this folder.
    model->endDocumentRead(key, read);
}

std::vector<AppModel::DocumentEntry> AppModel::allDocumentEntries(const std::string& bundleID) const
{
    std::vector<DocumentEntry> entries;
    if (const auto top = m_documents.find(bundleID); top != m_documents.end())
        entries = top->second;
    const std::string prefix = folderKey(bundleID, "");
    // The map is sorted, so the app's folders lie side by side: `lower_bound` finds the first key
    // from "com.a|" on, and the loop stops at the first without that prefix.
    for (auto child = m_documentChildren.lower_bound(prefix);
         child != m_documentChildren.end() && startsWith(child->first, prefix); ++child)
        entries.insert(entries.end(), child->second.begin(), child->second.end());
    return entries;
}

bool AppModel::isDocumentTicked(const std::string& bundleID, const std::string& path) const
{
    return m_selectedDocuments.count(folderKey(bundleID, path)) > 0;
}

void AppModel::setDocumentTicked(const std::string& bundleID, const std::string& path, bool ticked)
{
    std::set<std::string> selected = m_selectedDocuments;
    if (ticked)
        selected.insert(folderKey(bundleID, path));
    else
        selected.erase(folderKey(bundleID, path));
    setSelectedDocuments(std::move(selected));
}

// Goes by the loaded entries, so a tick whose entry is in no loaded listing is not returned.
std::vector<AppModel::DocumentEntry> AppModel::tickedDocuments(const std::string& bundleID) const
{
    std::vector<DocumentEntry> ticked;
    for (DocumentEntry& entry : allDocumentEntries(bundleID))
        if (isDocumentTicked(bundleID, entry.path))
            ticked.push_back(std::move(entry));
    return ticked;
}

void AppModel::saveDocumentSizes()
{
    // The connected device's identifier takes precedence over the selected one; with neither,
    // there is no key to save under.
    const std::optional<std::string> udid = m_deviceInfo ? std::optional<std::string>(m_deviceInfo->udid) : m_selectedUDID;
    if (!udid)
        return;
    // The dictionary is rebuilt from the sizes of all apps, not just the one that changed.
    DefaultsValue::Dictionary stored;
    for (const auto& [bundleID, bytes] : m_documentSizes)
        stored.emplace(bundleID, DefaultsValue(bytes));
    m_defaults->set(documentSizesPrefix + *udid, DefaultsValue(std::move(stored)));
}

void AppModel::showApps(AppFilter filter)
{
    // Called before `setPage`, while the model has not yet switched pages. The search and
    // permission filter are then reset so that no earlier choice narrows the list.
    noteAppsOrigin();
    setPage(Page::apps);
    setSearchText("");
    setFilter(filter);
    setPermissionFilter(std::nullopt);
}

} // namespace Sorrelby
