/*
 * Checks that a callback posted to a mailbox runs on its receiver's thread, that a closed mailbox
 * turns callbacks away, and that those still waiting go when the receiver does. A post only queues
 * the callback, so the tests let events run before they look at the result.
 */
#include "platform/mainthreadmailbox.h"

#include "support/childprocess.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using platform::MainThreadMailbox;
using testsupport::spinUntil;

TEST(MainThreadMailbox, PostFromAWorkerRunsOnTheReceiversThread) {
  QObject receiver;
  MainThreadMailbox mailbox(&receiver);
  std::atomic<QThread*> ranOn{nullptr};
  bool posted = false;
  std::thread worker([&] { posted = mailbox.Post([&] { ranOn = QThread::currentThread(); }); });
  // After the join the plain bool can be read without a race.
  worker.join();
  EXPECT_TRUE(posted);
  EXPECT_TRUE(spinUntil([&] { return ranOn != nullptr; }));
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(MainThreadMailbox, ClosedTakesNothingUntilOpenedForAReceiver) {
  QObject first;
  QObject second;
  MainThreadMailbox mailbox(&first);
  int runs = 0;
  mailbox.Close();
  EXPECT_FALSE(mailbox.Post([&] { ++runs; }));
  EXPECT_TRUE(mailbox.Open(&second));
  EXPECT_FALSE(mailbox.Open(&second)) << "it points there already";
  EXPECT_TRUE(mailbox.Post([&] { ++runs; }));
  EXPECT_TRUE(spinUntil([&] { return runs == 1; }));
  // Waits a little longer, so that the callback refused while the mailbox was closed would be
  // noticed if it ran after all.
  spinUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(runs, 1);
}

TEST(MainThreadMailbox, WhatWasPostedGoesWithTheReceiver) {
  auto receiver = std::make_unique<QObject>();
  MainThreadMailbox mailbox(receiver.get());
  bool ran = false;
  EXPECT_TRUE(mailbox.Post([&] { ran = true; }));
  // The callback was accepted before the close, so this is about dropping it, not refusing it.
  mailbox.Close();
  receiver.reset();
  spinUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(ran);
}

}  // namespace
