// The generated parts of the six records and the schema they form. One file sees every record
// class, so each relationship accessor can name its target type.

#include "model/folder.hpp"
#include "model/session_children.hpp"
#include "model/transcription_session.hpp"

namespace rizi::model {

#define RIZI_MODEL_CLASS TranscriptionSession
RIZI_MODEL_DEFINE(TranscriptionSession, RIZI_TRANSCRIPTION_SESSION_PROPERTIES)
#undef RIZI_MODEL_CLASS

#define RIZI_MODEL_CLASS Folder
RIZI_MODEL_DEFINE(Folder, RIZI_FOLDER_PROPERTIES)
#undef RIZI_MODEL_CLASS

#define RIZI_MODEL_CLASS FolderMembership
RIZI_MODEL_DEFINE(FolderMembership, RIZI_FOLDER_MEMBERSHIP_PROPERTIES)
#undef RIZI_MODEL_CLASS

#define RIZI_MODEL_CLASS TranscriptSegment
RIZI_MODEL_DEFINE(TranscriptSegment, RIZI_TRANSCRIPT_SEGMENT_PROPERTIES)
#undef RIZI_MODEL_CLASS

#define RIZI_MODEL_CLASS PersistedTranscriptMarker
RIZI_MODEL_DEFINE(PersistedTranscriptMarker, RIZI_PERSISTED_TRANSCRIPT_MARKER_PROPERTIES)
#undef RIZI_MODEL_CLASS

#define RIZI_MODEL_CLASS PersistedSessionChatMessage
RIZI_MODEL_DEFINE(PersistedSessionChatMessage, RIZI_PERSISTED_SESSION_CHAT_MESSAGE_PROPERTIES)
#undef RIZI_MODEL_CLASS

const Schema& appSchemaV1() {
    static const Schema schema(
        "1.0.0", {&TranscriptionSession::entityDescription(), &Folder::entityDescription(),
                  &FolderMembership::entityDescription(), &TranscriptSegment::entityDescription(),
                  &PersistedTranscriptMarker::entityDescription(), &PersistedSessionChatMessage::entityDescription()});
    return schema;
}

}  // namespace rizi::model
