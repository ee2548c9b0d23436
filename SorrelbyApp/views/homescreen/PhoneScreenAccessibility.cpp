/*
 * Presents the drawn phone to assistive tools as a container with a flat list of elements. The
 * factory makes the container for a view, elements() derives the list from the view's scene, and
 * each child is only an index into that list, looked up anew at every query. Children are made on
 * demand, registered with Qt and remembered by ID in index order until the container's destructor
 * deletes them. Presses go back to the view by the same index, so the view must number its
 * elements in the same order.
 */
#include "SorrelbyApp/views/homescreen/PhoneScreenAccessibility.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"

namespace Sorrelby {

namespace {

// One element of a drawing; it reads its label and place from the drawing whenever it is asked, so
// that it never goes stale when the drawing changes.
class PhoneScreenElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PhoneScreenElement(PhoneScreenView* view, int index) : m_view(view), m_index(index) {}

    // An element whose index has fallen off the end of a shrunken scene is invalid but not
    // deleted; it is valid again once the scene has grown back.
    bool isValid() const override { return m_view && m_index < static_cast<int>(PhoneScreenAccessibility::elements(*m_view).size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text type) const override
    {
        if (type != QAccessible::Name)
            return {};
        const auto element = current();
        return element ? element->label : QString();
    }
    QRect rect() const override
    {
        const auto element = current();
        if (!element || !m_view)
            return {};
        // The element's rectangle is in view coordinates, while Qt expects screen coordinates
        // here. Only the corner is mapped; the size is kept.
        return QRect(m_view->mapToGlobal(element->rect.topLeft().toPoint()), element->rect.size().toSize());
    }
    QAccessible::Role role() const override
    {
        const auto element = current();
        return element ? element->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override { return {}; }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt finds the action methods through this cast; without it the element would offer no
        // press.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        // Offered only where the view would act, so widgets and the Today panel are read out
        // without a press action.
        return m_view && m_view->hasDefaultAction(static_cast<std::size_t>(m_index)) ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (m_view && name == pressAction())
            m_view->doDefaultAction(static_cast<std::size_t>(m_index));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Builds the whole list to take one entry, and returns a copy because the list ends with the
    // call. Empty when the view is gone or the index lies past the end.
    std::optional<PhoneScreenAccessibility::Element> current() const
    {
        if (!m_view)
            return std::nullopt;
        const auto elements = PhoneScreenAccessibility::elements(*m_view);
        if (m_index >= static_cast<int>(elements.size()))
            return std::nullopt;
        return elements[static_cast<std::size_t>(m_index)];
    }

    // Becomes null when the view is destroyed, which a client still holding this element may
    // outlast.
    QPointer<PhoneScreenView> m_view;
    int m_index;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    // Null for objects of other classes lets Qt go on to its other factories.
    if (auto* view = qobject_cast<PhoneScreenView*>(object))
        return new PhoneScreenAccessibility(view);
    return nullptr;
}

} // namespace

void PhoneScreenAccessibility::install()
{
    // The static's initialiser runs at the first call only, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

std::vector<PhoneScreenAccessibility::Element> PhoneScreenAccessibility::elements(const PhoneScreenView& view)
{
    // Scene rectangles are relative to the screen's origin: with an origin of 15, 15 a tile at 10,
    // 20 is reported at 25, 35. The position in this list is a child's identity, so a change of
    // order here needs the same change in the view's elementOf().
    const PhoneScreenScene& scene = view.scene();
    const QPointF origin = scene.screenOrigin;
    std::vector<Element> elements;
    if (scene.today)
        elements.push_back({scene.today->accessibleLabel, scene.today->rect.translated(origin), QAccessible::StaticText});
    // Widgets have no default action and are reported as text; the other tile kinds are reported
    // as buttons.
    for (const ItemTile::Layout& tile : scene.tiles)
        elements.push_back({tile.accessibleLabel, tile.cell.translated(origin),
                            tile.kind == ItemTile::Kind::widget ? QAccessible::StaticText : QAccessible::Button});
    for (const PhoneScreenScene::Dot& dot : scene.dots)
        elements.push_back({dot.accessibleLabel, dot.clickArea.translated(origin), QAccessible::Button});
    return elements;
}

PhoneScreenAccessibility::PhoneScreenAccessibility(PhoneScreenView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}

// Registered interfaces stay in Qt's cache until deleted, and these have no QObject whose end
// would remove them.
PhoneScreenAccessibility::~PhoneScreenAccessibility()
{
    for (const QAccessible::Id id : m_children)
        QAccessible::deleteAccessibleInterface(id);
}

int PhoneScreenAccessibility::childCount() const
{
    const auto* view = qobject_cast<const PhoneScreenView*>(object());
    return view ? static_cast<int>(elements(*view).size()) : 0;
}

QAccessibleInterface* PhoneScreenAccessibility::child(int index) const
{
    auto* view = qobject_cast<PhoneScreenView*>(object());
    if (!view || index < 0 || index >= childCount())
        return nullptr;
    // Fills the list in order so that a position in m_children equals the element's index: asking
    // for 3 first registers 0 to 3. Nothing is removed when the scene shrinks; the range check
    // above hides what lies past the end.
    while (static_cast<int>(m_children.size()) <= index) {
        const int made = static_cast<int>(m_children.size());
        m_children.push_back(QAccessible::registerAccessibleInterface(new PhoneScreenElement(view, made)));
    }
    return QAccessible::accessibleInterface(m_children[static_cast<std::size_t>(index)]);
}

// Finds only children already handed out by child(); one whose element has since gone from the
// scene gives -1.
int PhoneScreenAccessibility::indexOfChild(const QAccessibleInterface* child) const
{
    for (std::size_t i = 0; i < m_children.size(); ++i)
        if (QAccessible::accessibleInterface(m_children[i]) == child)
            return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
    return -1;
}

QAccessibleInterface* PhoneScreenAccessibility::childAt(int x, int y) const
{
    const auto* view = qobject_cast<const PhoneScreenView*>(object());
    if (!view)
        return nullptr;
    // Clients ask in screen coordinates, the elements are in the view's.
    const QPointF at = view->mapFromGlobal(QPoint(x, y));
    const auto all = elements(*view);
    // The last drawn is on top.
    for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i)
        if (all[static_cast<std::size_t>(i)].rect.contains(at))
            return child(i);
    return nullptr;
}

QString PhoneScreenAccessibility::text(QAccessible::Text type) const
{
    const auto* view = qobject_cast<const PhoneScreenView*>(object());
    if (type == QAccessible::Name && view)
        return view->scene().accessibleLabel;
    return QAccessibleWidget::text(type);
}

} // namespace Sorrelby
