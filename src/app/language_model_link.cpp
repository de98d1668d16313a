/*
 * Builds a completion client at each opening and wraps it in the services that naming, the speaker
 * decision, the cards and the fact analysis ask. The client is replaced first, because each
 * service below is made from it.
 */
#include "app/language_model_link.hpp"

#include "clients/folder_library.hpp"
#include "completion/insight_card_service.hpp"
#include "completion/remote_speaker_decision_service.hpp"
#include "completion/session_analysis_service.hpp"
#include "model/folder.hpp"
#include "model/model_context.hpp"

namespace rizi::app {

LanguageModelLink::LanguageModelLink(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    // configure uses these four without a further check. The transcription, the insights and the
    // facts may be null, and their step is then skipped.
    RIZI_EXPECTS(dependencies_.clock && dependencies_.transport && dependencies_.jobs && dependencies_.naming);
}

void LanguageModelLink::configure(const std::string& accountID, TokenProvider tokens, model::ModelContext& context) {
    // Replaces the client that an earlier opening left here.
    client_ = completion::CompletionAPIClient{
        .tokenProvider = std::move(tokens),
        .transport = completion::CompletionAPIClient::clinicalTransport(*dependencies_.transport),
        .baseURL = dependencies_.baseURL,
        .insightJobs = dependencies_.jobs,
        .polling = completion::InsightPollingPolicy::standard(*dependencies_.clock),
    };
    dependencies_.naming->configure(std::make_shared<completion::RemoteInsightCardService>(*client_), accountID,
                                    context);
    if (dependencies_.transcription != nullptr) {
        dependencies_.transcription->setSpeakerDecisionService(
            std::make_shared<completion::RemoteSpeakerDecisionService>(*client_));
    }
    if (dependencies_.insights != nullptr) {
        dependencies_.insights->configure(
            accountID, context,
            std::make_shared<completion::RemoteSessionAnalysisService>(*client_, *dependencies_.clock),
            std::make_shared<completion::RemoteInsightCardService>(*client_));
    }
    if (dependencies_.facts != nullptr) {
        dependencies_.facts->configure(std::make_shared<fact_analysis::RemoteClientFactAnalysisService>(*client_),
                                       accountID, context);
        // The fact runs this notebook left unfinished, in the clients' order.
        model::FetchDescriptor<model::Folder> clients;
        // Only top-level folders of the client kind match; a client folder that has a parent is
        // left out.
        clients.predicate = model::Predicate<model::Folder>::matching([](const model::Folder& folder) {
            return folder.folderTypeRawValue() == clients::kClientFolderKind && folder.parent() == nullptr;
        });
        clients.sortBy = {model::SortDescriptor<model::Folder>::by(&model::Folder::sortIndex)};
        // Comes after the facts are configured, so resumed runs find this notebook's account and
        // context in place. If the fetch fails nothing is resumed, and the services above stay
        // configured.
        if (auto fetched = context.fetch(clients)) dependencies_.facts->resumeAfterOpening(*fetched);
    }
}

}  // namespace rizi::app
