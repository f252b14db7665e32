#pragma once
// base/run_job: the one runner of a job body, used by the window's job thread,
// obscurio-cli's worker thread and the tests. It turns how the body ended (its
// result, its failure, a cancel, an exception) into the job's final state and
// the sentence the user reads. Runs on the job's thread.
#include <functional>

#include "base/failure.h"
#include "base/job_control.h"

// The work of one job. Returns true when the work is complete, false when it
// failed or stopped; on failure it says why in `failure` (the sentence the user
// reads, and the call behind it). It must poll job.jobCancel often and may write
// progress, counts and pass events at any time.
using JobBody = std::function<bool(JobControl& job, Failure& failure)>;

// Calls body with an empty failure, then writes jobMessage (with jobFailedCall
// and jobFailedCode) and the final jobState (with release order, after the
// message) and returns that state:
// - true: Done, with jobProgress 1000;
// - false without a sentence while jobCancel is set: Cancelled, no message;
// - false otherwise: Failed, with the body's sentence or kSomethingWentWrong;
// - std::bad_alloc: Failed, with kOutOfMemory;
// - any other exception: Failed, with kSomethingWentWrong.
JobState runJobBody(const JobBody& body, JobControl& job);

// Ends a job that could not run at all (its thread could not be made) as Failed
// with kSomethingWentWrong.
void failJobUnrun(JobControl& job);
