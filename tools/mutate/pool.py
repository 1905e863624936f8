"""Work shared out to threads: each takes the next item until none is left or one says stop."""

import threading
from typing import Callable, List, Optional, Sequence, TypeVar

T = TypeVar("T")


def share_out(items: Sequence[T], threads: int, work: Callable[[T], Optional[bool]]) -> None:
    """Calls work(item) for the items in order on that many threads. work returning True stops
    the others after their current item; so does an exception, raised again once all stopped."""
    lock = threading.Lock()
    pending = list(reversed(items))
    stop: List[bool] = []
    errors: List[BaseException] = []

    def loop() -> None:
        while True:
            with lock:
                if stop or not pending:
                    return
                item = pending.pop()
            try:
                done = work(item)
            except BaseException as error:  # noqa: B902 - raised again in the caller's thread
                with lock:
                    errors.append(error)
                    stop.append(True)
                return
            if done:
                with lock:
                    stop.append(True)
                return

    pool = [threading.Thread(target=loop) for _ in range(max(1, threads))]
    for thread in pool:
        thread.start()
    for thread in pool:
        thread.join()
    if errors:
        raise errors[0]
