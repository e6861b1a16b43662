#!/usr/bin/python3
"""Our encoding and decoding of each message against independent peers.

For each text fixture (a message with every field set):
- `protoc --decode_raw` of our encoding shows the field numbers and wire
  types of the table below, written from the message definitions as the
  platform documents them, not from our .proto files;
- `protoc --encode` of the fixture gives our encoder's bytes;
- Python's protobuf, run as pure Python, decodes our bytes to the fixture's
  message, and we decode its encoding to the same message.

Usage: peers_test.py PEER PROTO_DIR FIXTURE_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

os.environ["PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"] = "python"

PEER, PROTO_DIR, FIXTURES = sys.argv[1:4]
del sys.argv[1:4]

V, L, F = "varint", "length-delimited", "fixed64"

# Message -> {field number: (wire type, nested message or None)}.
FIELDS = {
    "StorePage": {1: (L, "StoreItem"), 2: (L, None), 3: (L, "StoreSection"), 4: (L, "StoreBundle")},
    "StoreItem": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None), 6: (L, "StoreTags"),
                  7: (L, "StoreMedia"), 8: (L, "StorePrice"), 9: (L, None)},
    "StoreSection": {1: (L, None), 2: (L, None), 3: (L, None)},
    "StoreTags": {1: (L, None)},
    "StoreBundle": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, "StoreBundleContent"),
                    6: (L, "StorePrice"), 7: (L, None)},
    "StoreBundleContent": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, "StoreMedia")},
    "StoreMedia": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None)},
    "StorePrice": {1: (V, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (L, None)},
    "CheckoutQuote": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (V, None), 6: (L, None),
                      7: (L, "QuotedCheckoutLine"), 8: (V, None), 9: (L, "CheckoutHttpReceipt"), 10: (L, None),
                      11: (L, "QuotedCheckoutBundle")},
    "QuotedCheckoutLine": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (V, None), 6: (V, None)},
    "QuotedCheckoutBundle": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (V, None), 6: (L, None)},
    "CheckoutHttpReceipt": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, "CheckoutReceiptItem")},
    "CheckoutReceiptItem": {1: (L, None), 2: (L, None)},
    "CheckoutAcknowledged": {1: (L, None), 2: (V, None), 3: (V, None)},
    "StoreBundlePrice": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (V, None), 6: (L, None),
                         7: (V, None)},
    "StoreOwnedItems": {1: (L, None)},
    "ProblemEnvelope": {1: (L, "Problem")},
    "Problem": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None), 6: (L, None), 7: (L, None),
                8: (L, None), 9: (V, None)},
    "PresenceProblemEnvelope": {1: (L, "PresenceProblem")},
    "PresenceProblem": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None), 6: (V, None)},
    "AnalyticsProblemEnvelope": {1: (L, "AnalyticsProblem")},
    "AnalyticsProblem": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (L, None)},
    "HostProblem": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None), 5: (L, None), 6: (L, None),
                    7: (V, None)},
    "RealtimeServerFrame": {1: (L, None), 2: (L, "RealtimeEnvelope"), 3: (L, None), 4: (V, None),
                            5: (L, "RealtimeResourceRef")},
    "RealtimeResourceRef": {1: (L, None), 2: (L, None)},
    "RealtimeEnvelope": {1: (L, None), 2: (L, None), 3: (L, "RealtimeAggregate"), 4: (L, None), 5: (L, None),
                         6: (L, None), 7: (V, None), 8: (L, "PlayerJoinStatus"), 9: (L, "AccountRatingCommitted"),
                         10: (L, "PlayerPurchaseStatus"), 11: (L, "PlayerInventoryRevision"),
                         12: (L, "PlayerMessagingRevision"), 13: (L, "PlayerChannelRevision"),
                         14: (L, "PlayerNearbyGrantCommitted"), 15: (L, "PlayerLeaveCompletion"),
                         16: (L, "PlayerSparksPurchaseStatus"), 17: (L, "EmptyNotice"), 18: (L, "EmptyNotice")},
    "RealtimeAggregate": {1: (L, None), 2: (L, None), 3: (V, None)},
    "RealtimeAuthorizeResponse": {1: (L, None), 2: (L, None), 3: (L, None)},
    "PlayerJoinStatus": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (L, None),
                         6: (L, "PlayerJoinAcceptance"), 7: (L, "PlayerJoinReservation"), 8: (L, "PlayerJoinFailure"),
                         9: (L, "PlayerJoinStart")},
    "PlayerJoinAcceptance": {1: (L, None), 2: (V, None), 3: (V, None), 4: (L, None)},
    "PlayerJoinReservation": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None), 6: (V, None)},
    "PlayerJoinFailure": {1: (L, None), 2: (V, None)},
    "PlayerJoinStart": {1: (V, None), 2: (L, None), 3: (L, None)},
    "PlayerLeaveCompletion": {1: (L, "SessionLeaveReceipt"), 2: (L, None), 3: (L, None)},
    "SessionLeaveReceipt": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None)},
    "PlayerPurchaseStatus": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None), 5: (L, "PlayerPurchaseReceipt"),
                             6: (L, None)},
    "PlayerPurchaseReceipt": {1: (L, None), 2: (V, None), 3: (V, None), 4: (L, "PlayerPurchaseReceiptItem")},
    "PlayerPurchaseReceiptItem": {1: (L, None), 2: (L, None)},
    "PlayerSparksPurchaseStatus": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None),
                                   5: (L, "PlayerSparksPurchaseReceipt"), 6: (L, None)},
    "PlayerSparksPurchaseReceipt": {1: (L, None), 2: (V, None), 3: (V, None), 4: (L, None)},
    "AccountRatingSnapshot": {1: (V, None), 2: (V, None), 3: (V, None)},
    "AccountRatingCommitted": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None),
                               6: (L, "AccountRatingSnapshot"), 7: (L, "AccountRatingSnapshot"), 8: (V, None),
                               9: (V, None)},
    "PlayerRatingProjection": {1: (L, None), 2: (L, None), 3: (L, "AccountRatingSnapshot")},
    "PlayerInventoryRevision": {1: (L, None), 2: (V, None)},
    "PlayerMessagingRevision": {1: (V, None)},
    "PlayerChannelRevision": {1: (L, None), 2: (V, None)},
    "PlayerNearbyGrantCommitted": {1: (L, None)},
    "EmptyNotice": {},
    "PlayerSnapshotResponse": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, "PlayerSnapshot")},
    "PlayerSnapshot": {1: (L, "PlayerJoinStatus"), 2: (L, "PlayerRatingProjection"), 3: (L, "PlayerInventoryRevision")},
    "PrepareMatchmakingRequest": {1: (L, None)},
    "RankingRequest": {1: (L, None)},
    "ChannelOpenRequest": {1: (L, None)},
    "ChannelSendRequest": {1: (L, None), 2: (L, None)},
    "ChannelPageRequest": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None)},
    "ChannelHandleRequest": {1: (L, None)},
    "ConsentRequest": {1: (L, None)},
    "MessagingPageRequest": {1: (L, None), 2: (V, None)},
    "MessagingHistoryRequest": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None)},
    "MessagingSendRequest": {1: (L, None), 2: (L, None)},
    "MessagingReadRequest": {1: (L, None), 2: (V, None)},
    "JoinWorldRequest": {1: (L, None), 2: (V, None)},
    "FindSessionRequest": {1: (L, None), 2: (L, None), 3: (V, None)},
    "TicketRequest": {1: (L, None)},
    "GetRatingRequest": {1: (L, None)},
    "CaptureAnalyticsRequest": {1: (L, None), 2: (L, None), 3: (L, None)},
    "ProposalDecisionRequest": {1: (L, None), 2: (L, None), 3: (V, None)},
    "SessionLeaveRequest": {1: (L, None), 2: (V, None)},
    "CheckoutRequest": {1: (L, None), 2: (L, "CheckoutLine"), 3: (L, "CheckoutBundleSelection")},
    "CheckoutLine": {1: (L, None), 2: (V, None), 3: (V, None)},
    "CheckoutBundleSelection": {1: (L, None), 2: (L, None), 3: (V, None)},
    "CheckoutAcknowledgement": {1: (L, None), 2: (V, None)},
    "SparksPurchaseRequest": {1: (L, None), 2: (V, None)},
    "SparksPurchaseAcknowledgement": {1: (L, None), 2: (V, None)},
    "StorePageRequest": {1: (V, None), 2: (L, None)},
    "InventoryPageRequest": {1: (V, None), 2: (L, None), 3: (V, None)},
    "PartyDataRequest": {1: (L, None), 2: (L, None), 3: (V, None)},
    "PartyUiRequest": {1: (V, None), 2: (L, None)},
    "RouterCharacterReplyRequest": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, "StringEntry"),
                                    6: (L, None), 7: (L, "RouterToolResult"), 8: (L, None)},
    "StringEntry": {1: (L, None), 2: (L, None)},
    "RouterToolResult": {1: (L, None), 2: (L, None)},
    "RouterSpeechRequest": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None)},
    "RouterTranscribeRequest": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None)},
    "RouterImageRequest": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None)},
    "RouterReportRequest": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None)},
    "InventoryPage": {1: (L, None), 2: (L, None), 3: (L, "InventoryItem"), 4: (L, None), 5: (V, None)},
    "InventoryItem": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None), 6: (V, None),
                      7: (L, None), 8: (L, "Presentation"), 9: (L, "Rights"), 10: (L, None), 11: (V, None),
                      12: (L, "CosmeticFacet"), 13: (L, "PassportInventoryFacet"), 14: (V, None), 15: (V, None),
                      16: (L, None), 17: (L, None), 18: (L, "Unavailable"), 19: (L, None)},
    "Presentation": {1: (L, None), 2: (L, "MediaReference")},
    "MediaReference": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None)},
    "Rights": {1: (L, None), 2: (V, None), 3: (V, None), 4: (V, None), 5: (V, None)},
    "CosmeticFacet": {1: (L, None), 2: (L, None)},
    "PassportInventoryFacet": {1: (L, None), 2: (L, "VerifiedProvenance"), 3: (L, None), 4: (L, "AcquisitionStory"),
                               5: (L, "TraitValue"), 6: (L, "EditionMark"), 7: (L, None), 8: (V, None),
                               9: (L, "Tombstone"), 10: (L, "Manifestation")},
    "VerifiedProvenance": {1: (L, None), 2: (L, None), 3: (L, None)},
    "AcquisitionStory": {1: (L, None), 2: (L, None)},
    "TraitValue": {1: (L, None), 2: (L, None)},
    "EditionMark": {1: (V, None), 2: (V, None)},
    "Tombstone": {1: (L, None), 2: (L, None)},
    "Manifestation": {1: (L, None), 2: (L, None)},
    "Unavailable": {1: (L, None), 2: (L, None)},
    "PlayerDataRecord": {1: (V, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (L, None), 6: (L, None)},
    "SparksPurchaseQuote": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None), 5: (V, None), 6: (L, None),
                            7: (V, None), 8: (L, "SparksPurchasePack"), 9: (L, "SparksPurchasePayment"),
                            10: (L, "SparksPurchaseHttpReceipt"), 11: (L, None)},
    "SparksPurchasePack": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (L, None), 6: (V, None),
                           7: (L, None)},
    "SparksPurchasePayment": {1: (V, None), 2: (L, None), 3: (V, None)},
    "SparksPurchaseHttpReceipt": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None)},
    "GetRatingResponse": {1: (V, None), 2: (V, None), 3: (V, None)},
    "RankingResponse": {1: (L, None), 2: (L, None), 3: (L, "GetRatingResponse")},
    "RankingStandingResponse": {1: (L, None), 2: (L, "GetRatingResponse"), 3: (V, None), 4: (V, None)},
    "RankingLeaderboardResponse": {1: (L, None), 2: (L, "RankingEntry")},
    "RankingEntry": {1: (V, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (V, None)},
    "StandingResponse": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (V, None), 6: (F, None),
                         7: (V, None)},
    "LeaderboardResponse": {1: (L, None), 2: (L, None), 3: (L, "LeaderboardEntry")},
    "LeaderboardEntry": {1: (V, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (V, None)},
    "ChannelState": {1: (V, None), 2: (L, None)},
    "ChannelReceipt": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None), 5: (L, None), 6: (L, None),
                       7: (L, None)},
    "ChannelPage": {1: (V, None), 2: (L, "ChannelMessage"), 3: (L, None)},
    "ChannelMessage": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None), 5: (L, None), 6: (L, None),
                       7: (L, None), 8: (L, None)},
    "FriendsPage": {1: (L, "Friend"), 2: (L, None)},
    "Friend": {1: (L, None), 2: (L, None), 3: (L, None), 4: (V, None)},
    "ConversationsPage": {1: (L, "Conversation"), 2: (L, None)},
    "Conversation": {1: (L, None), 2: (L, None), 3: (L, "DirectMessage"), 4: (V, None), 5: (V, None)},
    "DirectMessage": {1: (L, None), 2: (V, None), 3: (L, None), 4: (L, None), 5: (L, None)},
    "MessagesPage": {1: (L, "DirectMessage"), 2: (L, None)},
    "SendReceipt": {1: (L, None), 2: (V, None), 3: (L, None), 4: (L, None)},
    "ReadReceipt": {1: (L, None), 2: (V, None)},
    "GamePermissions": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, "PermissionStatus")},
    "PermissionStatus": {1: (V, None), 2: (V, None), 3: (V, None)},
    "CheckoutRecoveryPage": {1: (L, "CheckoutQuote"), 2: (L, None)},
    "SparksPurchaseRecoveryPage": {1: (L, "SparksPurchaseQuote"), 2: (L, None)},
    "SparksPurchaseApproved": {1: (L, "SparksPurchaseQuote"), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None)},
    "SparksPurchaseAcknowledged": {1: (L, None), 2: (V, None), 3: (V, None)},
    "RouterStatus": {1: (L, None), 2: (V, None), 3: (L, None), 4: (L, "RouterCharacterStatus"), 5: (L, None),
                     6: (L, None)},
    "RouterCharacterStatus": {1: (L, None), 2: (L, None), 3: (V, None), 4: (L, None)},
    "RouterCharacterReply": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, "RouterToolCall"),
                             6: (L, "RouterUsage")},
    "RouterToolCall": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None)},
    "RouterUsage": {1: (V, None), 2: (V, None), 3: (V, None), 4: (V, None), 5: (V, None)},
    "RouterSpeech": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, "RouterUsage")},
    "RouterTranscript": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, "RouterUsage")},
    "RouterImage": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, "RouterUsage")},
    "RouterReportReceipt": {1: (L, None), 2: (L, None), 3: (L, None)},
    "SignedLaunchEnvelope": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, "LaunchPayload")},
    "LaunchPayload": {1: (V, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, "LaunchPrincipal"),
                      6: (L, "LaunchGame"), 7: (L, "LaunchAllocation"), 8: (L, "LaunchGrant"),
                      9: (L, "LaunchArtifact"), 10: (V, None), 11: (V, None)},
    "LaunchPrincipal": {1: (L, None)},
    "LaunchGame": {1: (L, None), 2: (L, None)},
    "LaunchAllocation": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None),
                         6: (L, "LaunchEndpoint")},
    "LaunchEndpoint": {1: (L, None), 2: (V, None), 3: (L, None)},
    "LaunchGrant": {1: (L, None)},
    "LaunchArtifact": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None)},
    "TicketResponse": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None), 6: (V, None),
                       7: (L, None), 8: (V, None), 9: (L, None), 10: (L, None), 11: (L, None), 12: (V, None),
                       13: (L, None), 14: (L, None), 15: (L, None), 16: (L, None), 17: (V, None), 18: (L, None),
                       19: (V, None), 20: (L, None), 21: (L, None), 22: (L, None), 23: (L, None), 24: (V, None),
                       25: (V, None), 26: (L, "TicketEndpoint"), 27: (L, None), 28: (L, None),
                       29: (L, "TicketFailure"), 30: (L, None), 31: (V, None)},
    "TicketEndpoint": {1: (L, None), 2: (V, None), 3: (L, None)},
    "TicketFailure": {1: (L, None), 2: (V, None)},
    "QosCatalogResponse": {1: (L, None), 2: (L, None), 3: (L, "QosRegion"), 4: (L, "QosChallenge")},
    "QosRegion": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None)},
    "QosChallenge": {1: (L, None), 2: (L, None)},
    "QosProfileResponse": {1: (L, None), 2: (L, "QosProbeResult"), 3: (L, None), 4: (L, None)},
    "QosProbeResult": {1: (L, None), 2: (V, None), 3: (F, None), 4: (F, None), 5: (F, None), 6: (L, None)},
    "PresenceLeaseReceipt": {1: (V, None), 2: (V, None), 3: (L, None), 4: (L, None), 5: (V, None)},
    "AnalyticsIngestResponse": {1: (L, None), 2: (V, None), 3: (V, None), 4: (L, None), 5: (L, None)},
    "GamePartySnapshot": {1: (V, None), 2: (V, None), 3: (V, None), 4: (L, "GamePartyMember"), 5: (L, "StringEntry"),
                          6: (L, "GamePartySearch")},
    "GamePartyMember": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (L, "StringEntry")},
    "GamePartySearch": {1: (L, None)},
    "SessionLeaveStatus": {1: (L, "SessionLeaveReceipt"), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None),
                           6: (L, None)},
    "HostBootstrapResponse": {1: (V, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None), 6: (L, None),
                              7: (L, None), 8: (L, None), 9: (L, None), 10: (L, None), 11: (V, None), 12: (L, None),
                              13: (L, None), 14: (L, None), 15: (L, None), 16: (L, None),
                              17: (L, "BootstrapReserved")},
    "BootstrapReserved": {1: (L, None), 2: (L, None)},
    "HostContractResponse": {1: (V, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None), 6: (L, None),
                             7: (L, "OperationContractMessage")},
    "OperationContractMessage": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None), 6: (V, None),
                                 7: (V, None), 8: (V, None), 9: (V, None), 10: (V, None), 11: (V, None),
                                 12: (L, None), 13: (L, None)},
    "HostStatusResponse": {1: (V, None), 2: (L, None), 3: (V, None), 4: (L, None), 5: (V, None), 6: (V, None),
                           7: (V, None), 8: (L, "OperationCountersEntry")},
    "OperationCountersEntry": {1: (L, None), 2: (L, "OperationCounters")},
    "OperationCounters": {1: (V, None), 2: (V, None)},
    "WorldChannelOpened": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, "ChannelState")},
    "ChannelMessagesPage": {1: (V, None), 2: (L, "ChannelMessage"), 3: (L, None), 4: (L, None)},
    "ConsentResult": {1: (V, None)},
    "WorldChannelClosed": {1: (V, None)},
    "PartyUiResult": {1: (V, None)},
    "AnalyticsCaptureResult": {1: (L, None)},
    "MatchmakingTicket": {1: (L, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (V, None), 6: (L, None),
                          7: (L, None), 8: (L, None), 9: (L, "TicketAllocation"), 10: (L, None), 11: (V, None)},
    "TicketAllocation": {1: (L, None), 2: (V, None), 3: (L, None), 4: (L, None), 5: (L, None)},
    "MatchmakingPreparation": {1: (L, None), 2: (L, None), 3: (L, None)},
    "LeaveStatusResponse": {1: (L, "SessionLeaveReceipt"), 2: (L, None), 3: (L, None)},
    "PartyDataWrite": {1: (L, None), 2: (V, None)},
    "LeaveBody": {1: (L, None), 2: (V, None)},
    "TicketSource": {1: (L, None), 2: (L, None)},
    "AnalyticsIngestEvent": {1: (V, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None), 6: (L, None),
                             7: (L, "StringEntry"), 8: (L, None), 9: (L, "AnalyticsEventContext")},
    "AnalyticsEventContext": {1: (L, None), 2: (V, None), 3: (L, None), 4: (L, None), 5: (L, None)},
    "ProposalDecisionBody": {1: (L, None)},
    "MessageTextBody": {1: (L, None)},
    "ReadSequenceBody": {1: (V, None)},
    "ChannelMessageBody": {1: (L, None), 2: (L, "ChannelSessionRef")},
    "ChannelSessionRef": {1: (L, None), 2: (V, None)},
    "SparksPurchaseCreate": {1: (L, None), 2: (V, None), 3: (V, None)},
    "SparksPurchaseApproval": {1: (V, None), 2: (V, None), 3: (L, None)},
    "SparksPurchaseAppleTransaction": {1: (V, None), 2: (L, None)},
    "PlayerEvent": {1: (V, None), 2: (L, None), 3: (L, None), 4: (L, None), 5: (L, None), 6: (V, None), 7: (V, None),
                    8: (L, "PlayerEventSnapshot"), 9: (L, "PlayerResync"), 10: (L, "PlayerJoinStatus"),
                    11: (L, "AccountRatingCommitted"), 12: (L, "PlayerInventoryRevision"), 13: (L, "CheckoutStatus"),
                    14: (L, "PlayerMessagingRevision"), 15: (L, "ChannelHint"), 16: (L, "PlayerLeaveCompletion"),
                    17: (L, "SparksPurchaseStatus"), 18: (L, "PartyChanged"), 19: (L, "FriendsChanged")},
    "PlayerEventSnapshot": {1: (L, "PlayerJoinStatus"), 2: (L, "PlayerRatingProjection"),
                            3: (L, "PlayerInventoryRevision"), 4: (L, "CheckoutStatus"),
                            5: (L, "SparksPurchaseStatus")},
    "CheckoutStatus": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (L, "PlayerPurchaseReceipt"),
                       6: (L, None)},
    "SparksPurchaseStatus": {1: (L, None), 2: (L, None), 3: (V, None), 4: (V, None), 5: (L, "SparksPurchaseReceipt"),
                             6: (L, None)},
    "SparksPurchaseReceipt": {1: (L, None), 2: (V, None), 3: (V, None), 4: (V, None)},
    "PlayerResync": {1: (L, None)},
    "ChannelHint": {1: (L, None), 2: (V, None), 3: (L, None)},
    "PartyChanged": {},
    "FriendsChanged": {},
}

PROTOS = sorted(f for f in os.listdir(PROTO_DIR) if f.endswith(".proto"))
FIXTURE_NAMES = sorted(f[: -len(".txtpb")] for f in os.listdir(FIXTURES) if f.endswith(".txtpb"))


def message_of(fixture):
    """A message with a oneof has a fixture per member: "PlayerEvent-join"."""
    return fixture.split("-")[0]


def run(args, data):
    done = subprocess.run(args, input=data, capture_output=True, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout


def fixture_text(name):
    with open(os.path.join(FIXTURES, name + ".txtpb"), "rb") as f:
        return f.read()


def raw_tree(text):
    """`protoc --decode_raw` output as a list of (number, kind, children)."""
    root, stack = [], []
    current = root
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        if line == "}":
            current = stack.pop()
            continue
        if line.endswith("{"):
            node = (int(line[:-1].strip()), "message", [])
            current.append(node)
            stack.append(current)
            current = node[2]
            continue
        number, value = line.split(":", 1)
        value = value.strip()
        if value == '""':
            kind = "empty"
        elif value.startswith('"'):
            kind = "string"
        elif value.startswith("0x"):
            kind = "fixed64" if len(value) > 10 else "fixed32"
        else:
            kind = "varint"
        current.append((int(number), kind, []))
    return root


class Peers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        run(["protoc", f"-I{PROTO_DIR}", f"--python_out={cls.tmp.name}"] + PROTOS, b"")
        sys.path.insert(0, cls.tmp.name)
        from google.protobuf.internal import api_implementation

        assert api_implementation.Type() == "python", api_implementation.Type()
        import importlib

        cls.modules = [importlib.import_module(p[: -len(".proto")] + "_pb2") for p in PROTOS]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def python_class(self, name):
        for module in self.modules:
            if hasattr(module, name):
                return getattr(module, name)
        raise KeyError(name)

    def ours(self, name):
        return run([PEER, "encode", message_of(name)], fixture_text(name))

    def test_every_message_has_a_fixture(self):
        top_level = {"StorePage", "CheckoutQuote", "CheckoutAcknowledged", "StoreBundlePrice", "StoreOwnedItems",
                     "ProblemEnvelope", "PresenceProblemEnvelope", "AnalyticsProblemEnvelope", "HostProblem",
                     "RealtimeServerFrame", "RealtimeAuthorizeResponse", "PlayerSnapshotResponse",
                     "SessionLeaveReceipt",
                     "AnalyticsCaptureResult", "AnalyticsIngestEvent", "AnalyticsIngestResponse",
                     "CaptureAnalyticsRequest", "ChannelHandleRequest", "ChannelMessageBody", "ChannelMessagesPage",
                     "ChannelOpenRequest", "ChannelPage", "ChannelPageRequest", "ChannelReceipt",
                     "ChannelSendRequest", "ChannelState", "CheckoutAcknowledgement", "CheckoutRecoveryPage",
                     "CheckoutRequest", "ConsentRequest", "ConsentResult", "ConversationsPage", "FindSessionRequest",
                     "FriendsPage", "GamePartySnapshot", "GamePermissions", "GetRatingRequest", "GetRatingResponse",
                     "HostBootstrapResponse", "HostContractResponse", "HostStatusResponse", "InventoryPage",
                     "InventoryPageRequest", "JoinWorldRequest", "LaunchPayload", "LeaderboardResponse", "LeaveBody",
                     "LeaveStatusResponse", "MatchmakingPreparation", "MatchmakingTicket", "MessageTextBody",
                     "MessagesPage", "MessagingHistoryRequest", "MessagingPageRequest", "MessagingReadRequest",
                     "MessagingSendRequest", "PartyDataRequest", "PartyDataWrite", "PartyUiRequest", "PartyUiResult",
                     "PlayerDataRecord", "PlayerEvent", "PrepareMatchmakingRequest", "PresenceLeaseReceipt",
                     "ProposalDecisionBody", "ProposalDecisionRequest", "QosCatalogResponse", "QosProbeResult",
                     "QosProfileResponse", "RankingLeaderboardResponse", "RankingRequest", "RankingResponse",
                     "RankingStandingResponse", "ReadReceipt", "ReadSequenceBody", "RouterCharacterReply",
                     "RouterCharacterReplyRequest", "RouterImage", "RouterImageRequest", "RouterReportReceipt",
                     "RouterReportRequest", "RouterSpeech", "RouterSpeechRequest", "RouterStatus",
                     "RouterTranscribeRequest", "RouterTranscript", "SendReceipt", "SessionLeaveRequest",
                     "SessionLeaveStatus", "SignedLaunchEnvelope", "SparksPurchaseAcknowledged",
                     "SparksPurchaseAcknowledgement", "SparksPurchaseAppleTransaction", "SparksPurchaseApproval",
                     "SparksPurchaseApproved", "SparksPurchaseCreate", "SparksPurchaseQuote",
                     "SparksPurchaseRecoveryPage", "SparksPurchaseRequest", "StandingResponse", "StorePageRequest",
                     "TicketRequest", "TicketResponse", "TicketSource", "WorldChannelClosed", "WorldChannelOpened"}
        self.assertEqual({message_of(name) for name in FIXTURE_NAMES}, top_level)

    def test_decode_raw_shows_the_documented_numbers_and_wire_types(self):
        seen = {}

        def check(message, nodes, path):
            table = FIELDS[message]
            seen.setdefault(message, set())
            for number, kind, children in nodes:
                where = f"{path}.{number}"
                self.assertIn(number, table, f"{where}: {message} has no field {number}")
                wire, nested = table[number]
                seen[message].add(number)
                if wire == V:
                    self.assertEqual(kind, "varint", where)
                elif wire == F:
                    self.assertEqual(kind, "fixed64", where)
                elif nested is not None:
                    # An empty message shows as empty text.
                    self.assertIn(kind, ("message", "empty"), where)
                    check(nested, children, where)
                else:
                    # Text or bytes may happen to read as a message.
                    self.assertIn(kind, ("string", "message", "empty"), where)

        for name in FIXTURE_NAMES:
            with self.subTest(name):
                check(message_of(name), raw_tree(run(["protoc", "--decode_raw"], self.ours(name)).decode()), name)
        # Together the fixtures set every field of every message.
        for message, table in FIELDS.items():
            self.assertEqual(seen.get(message, set()), set(table), message)

    def test_protoc_encodes_the_fixtures_to_our_bytes(self):
        for name in FIXTURE_NAMES:
            with self.subTest(name):
                theirs = run(["protoc", f"-I{PROTO_DIR}", f"--encode=vantor.platform.v1.{message_of(name)}"] + PROTOS,
                             fixture_text(name))
                self.assertEqual(self.ours(name).hex(), theirs.hex())

    def test_python_reads_ours_and_we_read_pythons(self):
        from google.protobuf import text_format

        for name in FIXTURE_NAMES:
            with self.subTest(name):
                cls = self.python_class(message_of(name))
                expected = text_format.Parse(fixture_text(name).decode(), cls())
                self.assertEqual(cls.FromString(self.ours(name)), expected)
                theirs = expected.SerializeToString()
                self.assertEqual(theirs.hex(), self.ours(name).hex())
                decoded = run([PEER, "decode", message_of(name)], theirs).decode()
                self.assertEqual(text_format.Parse(decoded, cls()), expected)

    def test_python_and_we_refuse_the_same_bodies(self):
        # Each refused by the rules; Python's reader refuses them too.
        refused = ["0a01ff", "00", "0e", "0a0561", "1202" + "0a03616263", "0c", "20ffffffffffffffffffff01"]
        cls = self.python_class("RealtimeServerFrame")
        from google.protobuf.message import DecodeError

        for body in refused:
            with self.subTest(body):
                with self.assertRaises((DecodeError, UnicodeDecodeError)):
                    cls.FromString(bytes.fromhex(body))
                done = subprocess.run([PEER, "decode", "RealtimeServerFrame"], input=bytes.fromhex(body),
                                      capture_output=True, check=False)
                self.assertEqual(done.returncode, 1, done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=1)
