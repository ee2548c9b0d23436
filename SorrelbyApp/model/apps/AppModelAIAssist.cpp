/*
 * Records what the AI assist is about: the topic, then the app row.
 */
#include "SorrelbyApp/model/AppModel.h"

namespace Sorrelby {

void AppModel::askAI(const AppRow& row, AIAssist::Topic topic)
{
    setAIAssistTopic(std::move(topic));
    setAIAssistRow(row);
}

} // namespace Sorrelby
